#include "discovery/spider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "http_server.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::discovery {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ScratchDir;
using Strings = std::vector<std::string>;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { ::setenv(name_.c_str(), old_.c_str(), 1); }

 private:
  std::string name_, old_;
};

TEST(ParseWgetLog, TakesPageURLsOfTheSiteFromARealLog) {
  std::string log = kwa::testing::Slurp(std::string(kwa::testing::kSourceDir) +
                                        "/tests/fixtures/discovery/wget-spider.log");
  ASSERT_FALSE(log.empty());
  const std::string b = "http://127.0.0.1:8766";
  // The broken link is reported as "<url>:" on a line of its own; that colon is dropped.
  EXPECT_EQ(ParseWgetLog(log, b),
            (Strings{b + "/", b + "/about.html", b + "/contact.html", b + "/blog/",
                     b + "/index.html", b + "/missing.html", b + "/blog/post1.html"}));
}

TEST(ParseWgetLog, PrefixSchemeAssetAndDuplicateRules) {
  const std::string log =
      "x https://site.test/a http://site.test/b https://www.site.test/c\n"
      "https://site.tester/d 'https://site.test/e' \"https://site.test/f\">\n"
      "https://site.test/logo.PNG https://site.test/data.json?x=1 https://site.test/a\n"
      "https://site.test/g?q=1#frag https://site.test/h: more\n";
  EXPECT_EQ(
      ParseWgetLog(log, "https://site.test"),
      (Strings{"https://site.test/a", "https://site.tester/d", "https://site.test/e",
               "https://site.test/f", "https://site.test/g?q=1#frag", "https://site.test/h:"}));
}

TEST(WgetArguments, VerifiesCertificatesAndIsQuietUnlessInfo) {
  config::Config cfg;
  cfg.BaseURL = "https://www.site.test";
  cfg.Domain = "site.test";
  Strings args = WgetArguments(cfg);
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args[0], "--spider");
  EXPECT_EQ(Strings(args.begin() + 1, args.begin() + 7),
            (Strings{"--recursive", "--no-directories", "--execute", "robots=off", "--domains",
                     "site.test"}));
  EXPECT_EQ(args[7], "--reject-regex");
  EXPECT_EQ(args[9], "https://www.site.test");
  EXPECT_EQ(args[10], "--no-verbose");
  for (const auto& a : args) EXPECT_NE(a, "--no-check-certificate");
  cfg.InfoMode = true;
  EXPECT_EQ(WgetArguments(cfg).size(), 10u);
  // wget's domain list holds bare hosts; with the port it would stop at the first page.
  for (auto [domain, want] : {std::pair{"127.0.0.1:8080", "127.0.0.1"},
                              {"[::1]:81", "[::1]"},
                              {"[::1]", "[::1]"},
                              {"site.test", "site.test"}}) {
    cfg.Domain = domain;
    EXPECT_EQ(WgetArguments(cfg)[6], want);
  }
}

TEST(WgetLanding, TheFirstAddressAQuietLogReportsAsRetrieved) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2026-12-15 09:53:02 URL: http://127.0.0.1:8/ 200 OK\n", "http://127.0.0.1:8/"},
      {"2026-12-15 04:13:40 URL:http://h/a?b=1 [648/648] -> \"x\" [1]\nURL:http://h/b\n",
       "http://h/a?b=1"},
      {"http://h/missing:\nRemote file does not exist -- broken link!!!\n", std::nullopt},
      {"failed: Connection refused.\n", std::nullopt},
      {"nothing useful http://other.test/x\n", std::nullopt},
      {"CURL:http://h/\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [log, want] : cases) EXPECT_EQ(WgetLanding(log), want) << log;
}

TEST(ParseWgetLog, KeepsURLsUnderAnyOfTheBases) {
  const std::string log =
      "URL:http://old.test/ URL:https://www.new.test/a URL:http://new.test/b\n"
      "URL:https://www.new.test/d.css URL:http://old.test/\n";
  EXPECT_EQ(ParseWgetLog(log, Strings{"http://old.test", "https://www.new.test"}),
            (Strings{"http://old.test/", "https://www.new.test/a"}));
}

/// Runs DiscoverWget with `bin` as the whole PATH and the scratch folder as TMPDIR.
WgetDiscovery RunWith(const ScratchDir& scratch, const FakeBin& bin, const config::Config& cfg,
                      std::string* console_out, const SiteStart* start = nullptr) {
  ScopedEnv path("PATH", bin.Path());
  ScopedEnv tmp("TMPDIR", scratch.Path());
  console::Capture out;
  WgetDiscovery got = start ? DiscoverWget(cfg, *start) : DiscoverWget(cfg);
  *console_out = out.Text();
  return got;
}

bool LeftLogBehind(const ScratchDir& scratch) {
  for (const auto& f : platform::WalkFiles(scratch.Path())) {
    if (f.find("web_audit_wget_") != std::string::npos) return true;
  }
  return false;
}

TEST(DiscoverWget, ReadsTheLogWgetWritesAndRemovesIt) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  // A failing exit status does not matter: the log is read as usual.
  bin.AddScript("wget", "echo \"$@\" > " + scratch.Path() +
                            "/args\n"
                            "echo 'URL:http://site.test/ [1/1] -> \"x\" [1]' >&2\n"
                            "echo 'URL:http://site.test/page [1/1]' >&2\n"
                            "exit 8");
  config::Config cfg;
  cfg.BaseURL = "http://site.test";
  cfg.Domain = "site.test";
  std::string out;
  WgetDiscovery got = RunWith(scratch, bin, cfg, &out);
  EXPECT_FALSE(got.Failure.has_value());
  EXPECT_EQ(got.URLs, (Strings{"http://site.test/", "http://site.test/page"}));
  EXPECT_EQ(out,
            "[INFO] Crawling with wget --spider (this may take a moment)...\n"
            "[OK]   wget spider discovered 2 URL(s).\n");
  EXPECT_NE(kwa::testing::Slurp(scratch.Path() + "/args").find("--no-verbose"), std::string::npos);
  EXPECT_FALSE(LeftLogBehind(scratch));
}

TEST(DiscoverWget, FallsBackToTheBaseURL) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  config::Config cfg;
  cfg.BaseURL = "http://site.test";
  std::string out;

  WgetDiscovery missing = RunWith(scratch, bin, cfg, &out);
  EXPECT_EQ(missing.URLs, Strings{"http://site.test"});
  EXPECT_FALSE(missing.Failure.has_value());
  EXPECT_EQ(out, "[WARN] wget not installed — falling back to base URL only.\n");

  bin.AddScript("wget", "echo 'nothing useful http://other.test/x' >&2");
  WgetDiscovery empty = RunWith(scratch, bin, cfg, &out);
  EXPECT_EQ(empty.URLs, Strings{"http://site.test"});
  EXPECT_FALSE(empty.Failure.has_value());
  EXPECT_NE(out.find("[WARN] wget spider found no URLs — using base URL only.\n"),
            std::string::npos);
  EXPECT_FALSE(LeftLogBehind(scratch));

  ScopedEnv no_tmp("TMPDIR", scratch.Path() + "/does-not-exist");
  ScopedEnv path("PATH", bin.Path());
  console::Capture quiet;
  WgetDiscovery no_log = DiscoverWget(cfg);
  EXPECT_EQ(no_log.URLs, Strings{"http://site.test"});
  EXPECT_TRUE(no_log.Failure.has_value());
}

/// A stand-in wget for a site that moved from old.test to www.new.test: asked once quietly,
/// it reports where the start lands; asked to crawl, it logs pages on both hosts and notes
/// its arguments.
std::string MovedWget(const ScratchDir& scratch) {
  return "case \" $* \" in\n"
         "*' --recursive '*)\n"
         "  echo \"$@\" > " +
         scratch.Path() +
         "/crawl-args\n"
         "  echo 'URL:https://www.new.test/ [1/1]' >&2\n"
         "  echo 'URL:https://www.new.test/a [1/1]' >&2\n"
         "  echo 'URL:http://old.test/b [1/1]' >&2\n"
         "  echo 'URL:https://elsewhere.test/c [1/1]' >&2 ;;\n"
         "*) echo \"$@\" > " +
         scratch.Path() +
         "/probe-args\n"
         "  echo '2026-12-15 09:53:02 URL: https://www.new.test/ 200 OK' >&2 ;;\n"
         "esac";
}

TEST(DiscoverWget, CrawlsFromWhereAMovedStartLands) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  bin.AddScript("wget", MovedWget(scratch));
  config::Config cfg;
  cfg.BaseURL = "http://old.test";
  cfg.Domain = "old.test";
  std::string out;
  WgetDiscovery got = RunWith(scratch, bin, cfg, &out);
  EXPECT_FALSE(got.Failure.has_value());
  EXPECT_EQ(got.URLs,
            (Strings{"https://www.new.test/", "https://www.new.test/a", "http://old.test/b"}));
  EXPECT_EQ(out,
            "[INFO] Crawling with wget --spider (this may take a moment)...\n"
            "[INFO] The start address http://old.test redirects to https://www.new.test/ on "
            "another host; following the site's links on old.test and www.new.test.\n"
            "[OK]   wget spider discovered 3 URL(s).\n");
  EXPECT_EQ(kwa::testing::Slurp(scratch.Path() + "/probe-args"),
            "--spider --no-verbose --tries 1 --timeout 15 http://old.test\n");
  const std::string crawl = kwa::testing::Slurp(scratch.Path() + "/crawl-args");
  EXPECT_NE(crawl.find(" --domains new.test "), std::string::npos) << crawl;
  EXPECT_NE(crawl.find(" https://www.new.test/ --no-verbose"), std::string::npos) << crawl;
  EXPECT_FALSE(LeftLogBehind(scratch));
}

TEST(DiscoverWget, TakesTheLandingFromAStartItsOwnFetchResolved) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  bin.AddScript("wget", MovedWget(scratch));
  config::Config cfg;
  cfg.BaseURL = "http://old.test";
  cfg.Domain = "old.test";
  // Our own fetch landed on the new host and has said so already; wget is not asked again.
  SiteStart start = SiteStartFrom(cfg.BaseURL, "https://www.new.test/");
  start.Page = FetchedPage{"home", 200, "https://www.new.test/"};
  std::string out;
  WgetDiscovery got = RunWith(scratch, bin, cfg, &out, &start);
  EXPECT_EQ(got.URLs.size(), 3u);
  EXPECT_EQ(out.find("redirects to"), std::string::npos) << out;
  EXPECT_TRUE(kwa::testing::Slurp(scratch.Path() + "/probe-args").empty());
  // A start our fetch could not read tells nothing: wget finds the landing itself.
  start.Page = Fail("no connection");
  got = RunWith(scratch, bin, cfg, &out, &start);
  EXPECT_EQ(got.URLs.size(), 3u);
  EXPECT_NE(out.find("redirects to https://www.new.test/"), std::string::npos) << out;
}

TEST(DiscoverWget, RealWgetCarriesTheSessionFromPrivateFilesOnly) {
  const std::string wget = platform::LookPath("wget");
  if (wget.empty()) GTEST_SKIP() << "wget is not installed";
  // Every page wants both the header and the cookie; without them it sends wget to /login.
  kwa::testing::TestServer site;
  auto guarded = [](std::string body) {
    return [body](const kwa::testing::TestRequest& r) {
      auto h = r.Headers.find("X-Api-Key");
      auto c = r.Headers.find("Cookie");
      if (h == r.Headers.end() || h->second != "key-0123456789" || c == r.Headers.end() ||
          c->second.find("sid=cookie-0123456789") == std::string::npos) {
        return kwa::testing::TestResponse{302, "", "text/html", {{"Location", "/login"}}};
      }
      return kwa::testing::TestResponse{200, body, "text/html", {}};
    };
  };
  site.Handle("/", guarded("<html><body><a href=\"/inside\">in</a></body></html>"));
  site.Handle("/inside", guarded("<html><body>inside</body></html>"));
  site.Page("/login", "<html><body>login</body></html>");

  ScratchDir scratch;
  FakeBin bin(scratch);
  bin.LinkReal("stat");
  // A wrapper that notes the arguments and the config file's mode, then runs the real wget.
  bin.AddScript("wget", "echo \"$@\" > " + scratch.Path() + "/args\nstat -c %a \"$2\" > " +
                            scratch.Path() + "/mode\nexec " + wget + " \"$@\"");
  config::Config cfg;
  cfg.BaseURL = site.Url();
  cfg.Domain = "127.0.0.1:" + std::to_string(site.Port());
  auto session =
      config::Session::FromFlags({"X-Api-Key: key-0123456789"}, {"sid=cookie-0123456789"}, "");
  ASSERT_TRUE(session);
  cfg.Session = session->ForSite(cfg.Domain);
  std::string out;
  WgetDiscovery got = RunWith(scratch, bin, cfg, &out);
  EXPECT_FALSE(got.Failure.has_value());
  EXPECT_NE(std::find(got.URLs.begin(), got.URLs.end(), site.Url("/inside")), got.URLs.end())
      << out;
  EXPECT_EQ(site.Hits("/login"), 0);
  const std::string args = kwa::testing::Slurp(scratch.Path() + "/args");
  EXPECT_NE(args.find("--config"), std::string::npos) << args;
  EXPECT_EQ(args.find("0123456789"), std::string::npos) << args;
  EXPECT_EQ(kwa::testing::Slurp(scratch.Path() + "/mode"), "600\n");
  EXPECT_FALSE(LeftLogBehind(scratch)) << "the session files must go with the run";
}

}  // namespace
}  // namespace kwa::discovery
