#include "cli/flags.h"

#include <algorithm>

#include "audit/flow_recording.h"
#include "budget/budget.h"
#include "discovery/login.h"
#include "discovery/url_filter.h"
#include "findings/waivers.h"
#include "pipeline/pages_list.h"
#include "pipeline/shard.h"
#include "pipeline/skip.h"
#include "platform/database.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kwa::cli {
namespace {

using pipeline::RunFlags;

template <class... Kinds>
struct Overloaded : Kinds... {
  using Kinds::operator()...;
};
/// Spelled out because clang 16 (the fuzz build) does not deduce an aggregate's arguments.
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

/// The message of a value its kind refuses, in the wording of the argument parser the
/// program's users know: `invalid argument "x" for "--max" flag: not a whole number`.
std::string Invalid(const Flag& flag, const std::string& value, const std::string& why) {
  return "invalid argument \"" + value + "\" for \"" + Label(flag) + "\" flag: " + why;
}

/// The devices of a list as the run keeps them: "mobile,desktop", without spaces, so the
/// journal, the history and a resumed run compare one spelling.
std::string DevicesText(const std::vector<config::Device>& devices) {
  std::string text;
  for (config::Device d : devices)
    text += (text.empty() ? "" : ",") + std::string(config::DeviceName(d));
  return text;
}

/// --include and --exclude make one filter; a bad expression stops the run before any site
/// is touched.
Status ReadFilter(CommandLine& line) {
  auto filter = discovery::UrlFilter::Make(line.Include, line.Exclude);
  if (!filter) return std::unexpected(filter.error());
  line.Run.Filter = std::move(*filter);
  return {};
}

/// --header, --cookie and --cookies make one session. A malformed one is refused before any
/// site is touched; the message names the flag or the file and line, never a value.
Status ReadSession(CommandLine& line) {
  auto session = config::Session::FromFlags(line.Headers, line.Cookies, line.CookieFile);
  if (!session) return std::unexpected(session.error());
  line.Run.Session = std::move(*session);
  return {};
}

Status ReadBudget(const std::vector<std::string>& values, CommandLine& line) {
  if (values.back().empty()) return {};
  auto budget = budget::LoadBudget(values.back());
  if (!budget) return std::unexpected(budget.error());
  line.Run.Budget = std::move(*budget);
  return {};
}

/// Each recording, read and checked before any site runs: one that cannot be replayed is
/// refused at start, naming the file and what is wrong.
Status ReadFlows(const std::vector<std::string>& values, CommandLine& line) {
  line.Run.Flows.clear();
  for (const std::string& path : values) {
    if (path.empty()) continue;
    auto recording = audit::ReadRecording(path);
    if (!recording) return std::unexpected(recording.error());
    // Reports, budgets and the comparison with earlier runs name a flow by its file's name.
    for (const auto& earlier : line.Run.Flows) {
      if (earlier.Name == recording->Name) {
        return Fail("flow " + path + ": another --flow (" + earlier.Path +
                    ") has the same file name; rename one, as the reports and budgets name a "
                    "flow by it");
      }
    }
    line.Run.Flows.push_back(std::move(*recording));
  }
  return {};
}

/// The waiver file, read and checked whole before any site runs, as the budget is.
Status ReadWaivers(const std::vector<std::string>& values, CommandLine& line) {
  if (values.back().empty()) return {};
  auto waivers = findings::LoadWaivers(values.back());
  if (!waivers) return std::unexpected(waivers.error());
  line.Run.Waivers = std::move(*waivers);
  return {};
}

Status CheckHistoryAddress(const std::string& value) {
  auto address = platform::ParseDatabaseAddress(value);
  if (!address) return Fail("invalid argument for \"--history\" flag: " + address.error().Message);
  return {};
}

Status ReadShard(const std::vector<std::string>& values, CommandLine& line) {
  if (values.back().empty()) return {};
  auto shard = pipeline::ParseShard(values.back());
  if (!shard) return std::unexpected(shard.error());
  line.Run.Shard = *shard;
  line.ShardAsked = true;
  return {};
}

/// The list of a pages.tsv; "-" reads standard input. Which site it belongs to is checked
/// against the addresses once every flag is read.
Status ReadPages(const std::vector<std::string>& values, CommandLine& line) {
  const std::string& file = values.back();
  if (file.empty()) return {};
  auto tsv = file == "-" ? platform::ReadFile("/dev/stdin") : platform::ReadFile(file);
  if (!tsv) return Fail("cannot read --pages " + file + ": " + tsv.error().Message);
  auto list = pipeline::ReadPagesList(*tsv);
  if (!list) return Fail("--pages " + file + ": " + list.error().Message);
  line.Run.PagesList = std::move(*list);
  return {};
}

Status CheckLoginURL(const std::string& pattern) {
  auto login = discovery::LoginDetector::Create(pattern);
  if (!login) return std::unexpected(login.error());
  return {};
}

/// Every row. The order is the reading order (see FlagsInReadingOrder): the switches, then the
/// values in the order their checks have always run.
std::vector<Flag> Table() {
  using namespace binding;
  return {
      {.Name = "info",
       .Shorthand = "i",
       .Help = "Show debug information",
       .Bind = Switch{&RunFlags::InfoMode}},
      {.Name = "version",
       .Help = "Print the version and exit; with -i also the versions of the outside tools",
       .Bind = Request{&CommandLine::Version}},
      {.Name = "discover-only",
       .Help = "Only discover the pages and list them in pages.tsv; run no audit",
       .Bind = Switch{&RunFlags::DiscoverOnly}},
      {.Name = "robots",
       .Help = "Honour robots.txt in discovery: leave out disallowed URLs, read its Sitemap: lines",
       .Bind = Switch{&RunFlags::Robots}},
      {.Name = "history",
       .Help = "Record runs in this history store: sqlite:PATH or postgresql://… (a password from "
               "PGPASSWORD, ~/.pgpass or a service file, never here); default: "
               "history.sqlite beside the report folders",
       .Bind = Text{&RunFlags::HistoryURL, CheckHistoryAddress}},
      {.Name = "no-history",
       .Help = "Record no history and draw no trend",
       .Bind = Switch{&RunFlags::NoHistory}},
      {.Name = "history-keep",
       .Help = "Keep only the newest N runs per site and preset in the history (0 keeps all)",
       .Bind = WholeNumber{&RunFlags::HistoryKeep, 0}},
      {.Name = "label",
       .Help = "Name this run in the history and its trends (a release, a change)",
       .Bind = Text{&RunFlags::Label}},
      {.Name = "no-baseline",
       .Help = "Compare with no earlier run",
       .Bind = Switch{&RunFlags::NoBaseline}},
      {.Name = "max",
       .Help = "Max URLs to audit per site",
       .Bind = WholeNumber{&RunFlags::MaxURLs}},
      {.Name = "runs",
       .Help = "Lighthouse runs per page; the run closest to the medians is kept",
       .Bind = WholeNumber{&RunFlags::Runs, 1, config::kMaxRuns}},
      {.Name = "preset",
       .Help = "Lighthouse form factor: mobile, desktop, or both measured in the order given "
               "(mobile,desktop)",
       .Bind = Devices{&RunFlags::Preset},
       .Offered = "mobile desktop mobile,desktop desktop,mobile"},
      {.Name = "cats",
       .Help = "Lighthouse categories",
       .Bind = Text{&RunFlags::Categories},
       .Offered = "performance seo accessibility best-practices"},
      {.Name = "logo",
       .Help = "Path to logo",
       .Bind = Text{&RunFlags::LogoPath},
       .ValueIsFile = true},
      {.Name = "crawler",
       .Help = "Discovery method: auto, crawler, sitemap, spider, screamingfrog",
       .Bind = Text{&RunFlags::CrawlerArg},
       .Offered = "auto crawler sitemap spider screamingfrog"},
      // Every --skip adds its tools; a name of no tool is kept (it matches nothing) and said
      // when the run starts.
      {.Name = "skip",
       .Help = "Comma-separated tools to skip: observatory,zap,sitespeed,axe,pa11y,siteone",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) -> Status {
         line.Run.SkipTools = pipeline::JoinSkipValues(values);
         return {};
       }},
       .Repeatable = true,
       .Offered = "observatory zap sitespeed axe pa11y siteone"},
      {.Name = "observatory-url",
       .Help = "Base address of the HTTP Observatory service",
       .Bind = Text{&RunFlags::ObservatoryURL}},
      {.Name = "zap-image",
       .Help = "Container image of the ZAP scan",
       .Bind = Text{&RunFlags::ZAPImage}},
      {.Name = "siteone-image",
       .Help = "Container image of the SiteOne crawler (used when siteone-crawler is not on PATH)",
       .Bind = Text{&RunFlags::SiteOneImage}},
      {.Name = "include",
       .Help = "Audit only URLs matching this RE2 expression, searched anywhere in the whole URL "
               "(scheme, host, path, query; ^ and $ anchor); with several, any one may match",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) {
         line.Include = values;
         return ReadFilter(line);
       }},
       .Repeatable = true},
      {.Name = "exclude",
       .Help = "Leave out URLs matching this RE2 expression, searched anywhere in the whole URL "
               "(e.g. /blog/; ^ and $ anchor)",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) {
         line.Exclude = values;
         return ReadFilter(line);
       }},
       .Repeatable = true},
      {.Name = "baseline",
       .Help = "Report folder of an earlier run of the same site, preset and categories to "
               "compare with (default: the newest earlier comparable run of the site)",
       .Bind = Text{&RunFlags::BaselineDir},
       .ValueIsFile = true},
      {.Name = "header",
       .Help = "Request header \"Name: value\" sent to the audited site by every request and "
               "tool (repeatable)",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) {
         line.Headers = values;
         return ReadSession(line);
       }},
       .Repeatable = true},
      {.Name = "cookie",
       .Help = "Cookie \"name=value\" sent to the audited site (repeatable)",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) {
         line.Cookies = values;
         return ReadSession(line);
       }},
       .Repeatable = true},
      {.Name = "cookies",
       .Help = "Netscape cookies.txt file; its cookies for the audited site are sent",
       .Bind = Custom{[](const std::vector<std::string>& values, CommandLine& line) {
         line.CookieFile = values.back();
         return ReadSession(line);
       }}},
      {.Name = "login-url",
       .Help = "Regular expression of the login page's address; a page that ends there is "
               "flagged \"redirected to login\" (default: a path holding login, signin or "
               "sign-in)",
       .Bind = Text{&RunFlags::LoginURL, CheckLoginURL}},
      {.Name = "budget",
       .Help = "JSON budget file of limits checked on every site; exit status 2 when one fails",
       .Bind = Custom{ReadBudget},
       .ValueIsFile = true},
      {.Name = "flow",
       .Help = "User flow to audit after the site's pages: a recording exported as JSON from "
               "the browser's recorder, replayed and measured step by step (repeatable)",
       .Bind = Custom{ReadFlows},
       .Repeatable = true,
       .ValueIsFile = true},
      {.Name = "waivers",
       .Help = "JSON file of accepted findings (a fingerprint, or a rule with an address "
               "pattern; a reason; an expiry date): shown as waived, not counted by budgets",
       .Bind = Custom{ReadWaivers},
       .ValueIsFile = true},
      {.Name = "shard",
       .Help = "Audit slice K of N of the page list (K/N); merge the folders with the merge "
               "command",
       .Bind = Custom{ReadShard}},
      {.Name = "pages",
       .Help = "Audit the pages of this pages.tsv (from --discover-only) instead of "
               "discovering; - reads standard input",
       .Bind = Custom{ReadPages}},
      {.Name = "resume",
       .Help = "Continue the interrupted run in this report folder: finished pages are kept",
       .Bind = Text{&RunFlags::ResumeDir}},
  };
}

}  // namespace

const std::vector<Flag>& FlagsInReadingOrder() {
  static const std::vector<Flag> flags = Table();
  return flags;
}

const std::vector<Flag>& Flags() {
  static const std::vector<Flag> flags = [] {
    std::vector<Flag> f = FlagsInReadingOrder();
    std::sort(f.begin(), f.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return f;
  }();
  return flags;
}

std::string Label(const Flag& flag) {
  return (flag.Shorthand.empty() ? "" : "-" + flag.Shorthand + ", ") + "--" + flag.Name;
}

bool TakesValue(const Flag& flag) {
  return !std::holds_alternative<binding::Switch>(flag.Bind) &&
         !std::holds_alternative<binding::Request>(flag.Bind);
}

std::string ValueType(const Flag& flag) {
  if (!TakesValue(flag)) return "";
  return std::holds_alternative<binding::WholeNumber>(flag.Bind) ? "int" : "string";
}

std::string DefaultText(const Flag& flag) {
  static const RunFlags defaults;
  static const CommandLine line;
  return std::visit(
      Overloaded{
          [](const binding::WholeNumber& b) { return std::to_string(defaults.*b.Field); },
          [](const binding::Text& b) { return defaults.*b.Field; },
          [](const binding::Devices& b) { return defaults.*b.Field; },
          [](const binding::Switch& b) {
            return std::string(defaults.*b.Field ? "true" : "false");
          },
          [](const binding::Request& b) { return std::string(line.*b.Field ? "true" : "false"); },
          [](const binding::Custom&) { return std::string(); },
      },
      flag.Bind);
}

Status Bind(const Flag& flag, const std::vector<std::string>& values, CommandLine& line) {
  if (values.empty()) return {};
  const std::string& last = values.back();
  return std::visit(Overloaded{
                        [&](const binding::WholeNumber& b) -> Status {
                          auto number = platform::ParseWholeNumber(last, b.Min, b.Max);
                          if (!number) return Fail(Invalid(flag, last, number.error().Message));
                          line.Run.*b.Field = *number;
                          return {};
                        },
                        [&](const binding::Text& b) -> Status {
                          if (b.Check) {
                            if (auto checked = b.Check(last); !checked) return checked;
                          }
                          line.Run.*b.Field = last;
                          return {};
                        },
                        [&](const binding::Devices& b) -> Status {
                          auto devices = config::ParseDevices(last);
                          if (!devices) {
                            // One word that is no device reads as any refused choice; a
                            // list says which of its items is wrong.
                            const bool word = last.find(',') == std::string::npos &&
                                              !platform::Trim(last).empty();
                            return Fail(Invalid(flag, last,
                                                word ? std::string("not mobile or desktop")
                                                     : devices.error().Message));
                          }
                          line.Run.*b.Field = DevicesText(*devices);
                          return {};
                        },
                        [&](const binding::Switch& b) -> Status {
                          line.Run.*b.Field = last == "true";
                          return {};
                        },
                        [&](const binding::Request& b) -> Status {
                          line.*b.Field = last == "true";
                          return {};
                        },
                        [&](const binding::Custom& b) -> Status { return b.Read(values, line); },
                    },
                    flag.Bind);
}

}  // namespace kwa::cli
