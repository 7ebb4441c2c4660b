#include "cli/flags.h"

#include <algorithm>

namespace kwa::cli {

const std::vector<FlagSpec>& Flags() {
  static const std::vector<FlagSpec> flags = [] {
    std::vector<FlagSpec> f = {
        {"max", "", "int", "0", "Max URLs to audit per site"},
        {"cats", "", "string", "performance,seo,accessibility,best-practices",
         "Lighthouse categories"},
        {"logo", "", "string", "logo.webp", "Path to logo"},
        {"crawler", "", "string", "auto",
         "Discovery method: auto, crawler, sitemap, spider, screamingfrog"},
        {"info", "i", "bool", "false", "Show debug information"},
        {"skip", "", "string", "",
         "Comma-separated tools to skip: observatory,zap,sitespeed,axe,pa11y,siteone", true},
        {"discover-only", "", "bool", "false",
         "Only discover the pages and list them in pages.tsv; run no audit"},
        {"observatory-url", "", "string", "https://observatory-api.mdn.mozilla.net",
         "Base address of the HTTP Observatory service"},
        {"zap-image", "", "string", "zaproxy/zap-stable", "Container image of the ZAP scan"},
        {"budget", "", "string", "",
         "JSON budget file of limits checked on every site; exit status 2 when one fails"},
        {"siteone-image", "", "string", "siteone-crawler:latest",
         "Container image of the SiteOne crawler (used when siteone-crawler is not on PATH)"},
        {"runs", "", "int", "1",
         "Lighthouse runs per page; the run closest to the medians is kept"},
        {"preset", "", "string", "mobile", "Lighthouse form factor: mobile or desktop"},
        {"include", "", "string", "",
         "Audit only URLs matching this RE2 expression, searched anywhere in the whole URL "
         "(scheme, host, path, query; ^ and $ anchor); with several, any one may match",
         true},
        {"exclude", "", "string", "",
         "Leave out URLs matching this RE2 expression, searched anywhere in the whole URL "
         "(e.g. /blog/; ^ and $ anchor)",
         true},
        {"robots", "", "bool", "false",
         "Honour robots.txt in discovery: leave out disallowed URLs, read its Sitemap: lines"},
        {"resume", "", "string", "",
         "Continue the interrupted run in this report folder: finished pages are kept"},
        {"pages", "", "string", "",
         "Audit the pages of this pages.tsv (from --discover-only) instead of discovering; - "
         "reads standard input"},
        {"shard", "", "string", "",
         "Audit slice K of N of the page list (K/N); merge the folders with the merge command"},
        {"baseline", "", "string", "",
         "Report folder of an earlier run of the same site, preset and categories to compare "
         "with (default: the newest earlier comparable run of the site)"},
        {"no-baseline", "", "bool", "false", "Compare with no earlier run"},
        {"header", "", "string", "",
         "Request header \"Name: value\" sent to the audited site by every request and tool "
         "(repeatable)",
         true},
        {"cookie", "", "string", "", "Cookie \"name=value\" sent to the audited site (repeatable)",
         true},
        {"cookies", "", "string", "",
         "Netscape cookies.txt file; its cookies for the audited site are sent"},
        {"login-url", "", "string", "",
         "Regular expression of the login page's address; a page that ends there is flagged "
         "\"redirected to login\" (default: a path holding login, signin or sign-in)"},
        {"version", "", "bool", "false",
         "Print the version and exit; with -i also the versions of the outside tools"},
    };
    std::sort(f.begin(), f.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return f;
  }();
  return flags;
}

}  // namespace kwa::cli
