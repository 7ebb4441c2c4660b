#include "discovery/spider.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/files.h"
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
  EXPECT_EQ(parseWgetLog(log, b),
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
      parseWgetLog(log, "https://site.test"),
      (Strings{"https://site.test/a", "https://site.tester/d", "https://site.test/e",
               "https://site.test/f", "https://site.test/g?q=1#frag", "https://site.test/h:"}));
}

TEST(WgetArguments, VerifiesCertificatesAndIsQuietUnlessInfo) {
  config::Config cfg;
  cfg.BaseURL = "https://www.site.test";
  cfg.Domain = "site.test";
  Strings args = wgetArguments(cfg);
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
  EXPECT_EQ(wgetArguments(cfg).size(), 10u);
  // wget's domain list holds bare hosts; with the port it would stop at the first page.
  for (auto [domain, want] : {std::pair{"127.0.0.1:8080", "127.0.0.1"},
                              {"[::1]:81", "[::1]"},
                              {"[::1]", "[::1]"},
                              {"site.test", "site.test"}}) {
    cfg.Domain = domain;
    EXPECT_EQ(wgetArguments(cfg)[6], want);
  }
}

/// Runs DiscoverWget with `bin` as the whole PATH and the scratch folder as TMPDIR.
WgetDiscovery RunWith(const ScratchDir& scratch, const FakeBin& bin, const config::Config& cfg,
                      std::string* console_out) {
  ScopedEnv path("PATH", bin.path());
  ScopedEnv tmp("TMPDIR", scratch.path());
  console::Capture out;
  WgetDiscovery got = DiscoverWget(cfg);
  *console_out = out.Text();
  return got;
}

bool LeftLogBehind(const ScratchDir& scratch) {
  for (const auto& f : platform::WalkFiles(scratch.path())) {
    if (f.find("web_audit_wget_") != std::string::npos) return true;
  }
  return false;
}

TEST(DiscoverWget, ReadsTheLogWgetWritesAndRemovesIt) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  // A failing exit status does not matter: the log is read as usual.
  bin.AddScript("wget", "echo \"$@\" > " + scratch.path() +
                            "/args\n"
                            "echo 'URL:http://site.test/ [1/1] -> \"x\" [1]' >&2\n"
                            "echo 'URL:http://site.test/page [1/1]' >&2\n"
                            "exit 8");
  config::Config cfg;
  cfg.BaseURL = "http://site.test";
  cfg.Domain = "site.test";
  std::string out;
  WgetDiscovery got = RunWith(scratch, bin, cfg, &out);
  EXPECT_FALSE(got.error.has_value());
  EXPECT_EQ(got.urls, (Strings{"http://site.test/", "http://site.test/page"}));
  EXPECT_EQ(out,
            "[INFO] Crawling with wget --spider (this may take a moment)...\n"
            "[OK]   wget spider discovered 2 URL(s).\n");
  EXPECT_NE(kwa::testing::Slurp(scratch.path() + "/args").find("--no-verbose"), std::string::npos);
  EXPECT_FALSE(LeftLogBehind(scratch));
}

TEST(DiscoverWget, FallsBackToTheBaseURL) {
  ScratchDir scratch;
  FakeBin bin(scratch);
  config::Config cfg;
  cfg.BaseURL = "http://site.test";
  std::string out;

  WgetDiscovery missing = RunWith(scratch, bin, cfg, &out);
  EXPECT_EQ(missing.urls, Strings{"http://site.test"});
  EXPECT_FALSE(missing.error.has_value());
  EXPECT_EQ(out, "[WARN] wget not installed — falling back to base URL only.\n");

  bin.AddScript("wget", "echo 'nothing useful http://other.test/x' >&2");
  WgetDiscovery empty = RunWith(scratch, bin, cfg, &out);
  EXPECT_EQ(empty.urls, Strings{"http://site.test"});
  EXPECT_FALSE(empty.error.has_value());
  EXPECT_NE(out.find("[WARN] wget spider found no URLs — using base URL only.\n"),
            std::string::npos);
  EXPECT_FALSE(LeftLogBehind(scratch));

  ScopedEnv no_tmp("TMPDIR", scratch.path() + "/does-not-exist");
  ScopedEnv path("PATH", bin.path());
  console::Capture quiet;
  WgetDiscovery no_log = DiscoverWget(cfg);
  EXPECT_EQ(no_log.urls, Strings{"http://site.test"});
  EXPECT_TRUE(no_log.error.has_value());
}

}  // namespace
}  // namespace kwa::discovery
