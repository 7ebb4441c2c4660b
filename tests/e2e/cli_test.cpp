// The command line and run loop, checked on the built binary. Sites are served on 127.0.0.1
// and most runs stop after discovery (--discover-only) so they take well under a second.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "http_server.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

// Piped output carries no colour sequences: the texts below are what a pipe or a log file gets.
const std::string kSeparator = "\n─────────────────────────────────────────────────────────\n\n";
const std::string kBannerTop = "\n╔══════════════════════════════════════════════════════════╗\n";
const std::string kBannerMiddle =
    "║       \U0001F50D  Korvane Web Audit Tool                          ║\n";
const std::string kDone =
    "\n━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
    "  ✅  All audits complete!\n"
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n\n";

/// The closing lines of a run whose one site no page of was audited.
const std::string kNotAudited =
    "\n━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
    "  ✖  Not audited: 1 site(s)\n";

const std::string kDiscoveryDone =
    "\n━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
    "  ✅  Discovery complete: pages listed in pages.tsv\n"
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n\n";
/// A full run of one page with every tool but Lighthouse left out and no network beyond the
/// local site, for tests of the dependency check.
const std::vector<std::string> kOnePageAudit = {"--max", "1", "--skip",
                                                "observatory,zap,siteone,axe,pa11y,sitespeed"};

/// A small site with a sitemap of five pages.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string urls;
    for (int i = 1; i <= 5; ++i) {
      std::string path = "/p" + std::to_string(i);
      server_.Page(path, "<html><head><title>Page</title></head><body>two words</body></html>");
      urls += "<url><loc>" + server_.Url(path) + "</loc></url>";
    }
    server_.Page("/sitemap.xml",
                 "<?xml version=\"1.0\"?><urlset "
                 "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                     urls + "</urlset>",
                 "application/xml");
    server_.Page("/", "<html><body><a href=\"/p1\">p1</a></body></html>");
  }

  /// Runs the binary in a fresh working directory with every outside tool present as a
  /// quiet stand-in, so the dependency check prints only its first line.
  ProgramRun Run(std::vector<std::string> args) {
    FakeBin bin(scratch_, "quietbin");
    for (const char* tool : {"lighthouse", "wget", "sitespeed.io", "axe", "pa11y", "docker"}) {
      bin.AddScript(tool, "exit 0");
    }
    return RunBinary({std::move(args), scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  }

  TestServer server_;
  ScratchDir scratch_;
};

TEST_F(CliTest, NoAddressIsRejectedBeforeAnythingRuns) {
  ProgramRun run = Run({});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.starts_with("Error: requires at least 1 arg(s), only received 0\n"));
  EXPECT_NE(run.Err.find("Usage:"), std::string::npos);
  EXPECT_EQ(run.Out, "requires at least 1 arg(s), only received 0\n");
}

TEST_F(CliTest, HelpListsEveryFlagAndRunsNothing) {
  for (const char* flag : {"-h", "--help"}) {
    ProgramRun run = Run({flag});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.find("Checking dependencies"), std::string::npos);
    for (const char* text :
         {"korvane-web-audit [urls...]",
          "Korvane Web Audit Tool — Lighthouse audit with sitemap or screamingfrog discovery",
          "--max", "Max URLs to audit per site", "--cats", "Lighthouse categories",
          "performance,seo,accessibility,best-practices", "--logo", "Path to logo", "logo.webp",
          "--crawler", "Discovery method: auto, crawler, sitemap, spider, screamingfrog", "auto",
          "-i, --info", "Show debug information", "--skip",
          "Comma-separated tools to skip: observatory,zap,sitespeed,axe,pa11y,siteone", "--version",
          "Print the version and exit; with -i also the versions of the outside tools"}) {
      EXPECT_NE(run.Out.find(text), std::string::npos) << flag << " lacks " << text;
    }
  }
}

TEST_F(CliTest, ABadSiteIsReportedAndTheNextStillRuns) {
  ProgramRun run = Run({server_.Url(), "not-a-url", server_.Url("/"), "--discover-only"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(
      run.Out.starts_with("[INFO] Checking dependencies...\n" + kBannerTop + kBannerMiddle));
  EXPECT_EQ(CountOf(run.Out, kSeparator), 2u);
  const std::string err =
      "[ERR] Failed to process not-a-url: invalid URL. Provide a valid URL like "
      "https://example.com\n";
  size_t err_at = run.Out.find(err);
  ASSERT_NE(err_at, std::string::npos) << run.Out;
  // The third site runs after the failed one, and the run ends with the completion banner.
  size_t third = run.Out.find("[INFO] Site        : " + server_.Url(), err_at);
  EXPECT_NE(third, std::string::npos);
  EXPECT_TRUE(run.Out.ends_with(kDiscoveryDone)) << "a discovery-only run audited nothing";
  EXPECT_EQ(CountOf(run.Out, "Discovery only: 5 page(s)"), 2u);
}

TEST_F(CliTest, FlagsAfterTheAddressesApplyToEverySite) {
  ProgramRun run = Run({server_.Url(), server_.Url("/"), "--discover-only", "-i", "--max", "3"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(CountOf(run.Out, "[DEBUG] Starting discovery phase using method: auto\n"), 2u);
  EXPECT_EQ(CountOf(run.Out, "Discovery only: 3 page(s)"), 2u) << run.Out;
}

TEST_F(CliTest, FlagValuesAfterEqualsOrSpaceAgree) {
  ProgramRun eq = Run({"--max=3", "--discover-only", server_.Url()});
  ProgramRun space = Run({"--max", "3", "--discover-only=true", server_.Url()});
  EXPECT_EQ(eq.Status, 0);
  EXPECT_EQ(space.Status, 0);
  EXPECT_NE(eq.Out.find("Discovery only: 3 page(s)"), std::string::npos);
  EXPECT_NE(space.Out.find("Discovery only: 3 page(s)"), std::string::npos);
}

TEST_F(CliTest, MalformedFlagsAreRejected) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--max", "three", "http://a.b"},
       "invalid argument \"three\" for \"--max\" flag: not a whole number"},
      {{"--bogus", "http://a.b"}, "unknown flag: --bogus"},
      {{"http://a.b", "--max"}, "flag needs an argument: --max"},
      {{"--max=", "http://a.b"}, "invalid argument \"\" for \"--max\" flag: not a whole number"},
      {{"--info=maybe", "http://a.b"},
       "invalid argument \"maybe\" for \"-i, --info\" flag: not true or false"},
      {{"--runs", "0", "http://a.b"},
       "invalid argument \"0\" for \"--runs\" flag: not a whole number from 1 to 15"},
      {{"--runs=16", "http://a.b"},
       "invalid argument \"16\" for \"--runs\" flag: not a whole number from 1 to 15"},
      {{"--preset", "tablet", "http://a.b"},
       "invalid argument \"tablet\" for \"--preset\" flag: not mobile or desktop"},
      // Several bad values: the one checked first is said, whatever their order on the line.
      {{"--preset", "tablet", "--max", "x", "http://a.b"},
       "invalid argument \"x\" for \"--max\" flag: not a whole number"},
      {{"--budget", "/nonexistent/budget.json", "--preset=tablet", "http://a.b"},
       "invalid argument \"tablet\" for \"--preset\" flag: not mobile or desktop"},
      {{"--robots=maybe", "http://a.b"},
       "invalid argument \"maybe\" for \"--robots\" flag: not true or false"},
  };
  for (const auto& c : cases) {
    ProgramRun run = Run(c.args);
    EXPECT_EQ(run.Status, 1) << c.message;
    EXPECT_TRUE(run.Err.starts_with("Error: " + c.message + "\n")) << run.Err;
    EXPECT_EQ(run.Out, c.message + "\n");
  }
}

TEST_F(CliTest, AWordAfterInfoIsASiteAddress) {
  ProgramRun run = Run({"--info", "three", "--discover-only"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("Failed to process three: invalid URL."), std::string::npos);
}

TEST_F(CliTest, ReportDirectoryIsNamedAfterDomainAndStartTime) {
  ProgramRun run = Run({"--discover-only", server_.Url("///")});
  ASSERT_EQ(run.Status, 0);
  std::smatch m;
  const std::regex output("\\[INFO\\] Output      : (.*)\n\n");
  ASSERT_TRUE(std::regex_search(run.Out, m, output)) << run.Out;
  const std::string dir = m[1];
  const std::string expected_prefix =
      scratch_.Path() + "/lighthouse-reports/127.0.0.1:" + std::to_string(server_.Port()) + "_";
  EXPECT_TRUE(dir.starts_with(expected_prefix)) << dir;
  EXPECT_TRUE(std::regex_match(dir.substr(expected_prefix.size()), std::regex("\\d{8}_\\d{6}")));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_NE(run.Out.find("[INFO] Site        : " + server_.Url() + "\n[INFO] Output      : "),
            std::string::npos);
}

TEST_F(CliTest, MissingToolsAreReportedInOrderAndTheRunGoesOn) {
  std::vector<std::string> args = kOnePageAudit;
  args.push_back(server_.Url());
  ProgramRun run = RunBinary({args, scratch_.Path(), {{"PATH", ""}}, {}});
  // Without Lighthouse no page can be audited: the run goes on to its end and says so.
  EXPECT_EQ(run.Status, 3);
  const std::string lines =
      "[INFO] Checking dependencies...\n"
      "[ERR]  npm not found. Please install Node.js (https://nodejs.org) then run: npm install "
      "-g lighthouse\n"
      "[WARN] wget not found. Attempting to install...\n"
      "[ERR]  Cannot auto-install wget on this OS. Please install it manually.\n"
      "[WARN] npm not found — sitespeed.io cannot be auto-installed.\n"
      "[WARN] npm not found — @axe-core/cli cannot be auto-installed.\n"
      "[WARN] npm not found — pa11y cannot be auto-installed.\n"
      "[WARN] Docker not found — ZAP and SiteOne will be skipped.\n" +
      kBannerTop;
  EXPECT_TRUE(run.Out.starts_with(lines)) << run.Out;
  EXPECT_NE(run.Out.find(kNotAudited), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find(kDone), std::string::npos) << "nothing was audited";
}

TEST_F(CliTest, WithoutDockerTheLineSaysWhatStillRuns) {
  // Docker missing with and without the SiteOne crawler's own program on PATH.
  struct Case {
    bool crawler;
    std::string line;
  } cases[] = {
      {false, "[WARN] Docker not found — ZAP and SiteOne will be skipped.\n"},
      {true, "[WARN] Docker not found — ZAP will be skipped; SiteOne runs natively.\n"},
  };
  for (const auto& c : cases) {
    FakeBin bin(scratch_, c.crawler ? "withcrawler" : "nocrawler");
    for (const char* tool : {"lighthouse", "wget", "sitespeed.io", "axe", "pa11y"}) {
      bin.AddScript(tool, "exit 0");
    }
    if (c.crawler) bin.AddScript("siteone-crawler", "exit 0");
    std::vector<std::string> args = kOnePageAudit;
    args.push_back(server_.Url());
    ProgramRun run = RunBinary({args, scratch_.Path(), {{"PATH", bin.Path()}}, {}});
    EXPECT_EQ(run.Status, 3) << "the stand-in Lighthouse writes no report: no page audited";
    EXPECT_TRUE(run.Out.starts_with("[INFO] Checking dependencies...\n" + c.line + kBannerTop))
        << run.Out;
  }
}

TEST_F(CliTest, MissingNpmToolsAreInstalledAndFailuresDoNotStopTheCheck) {
  FakeBin bin(scratch_, "npmbin");
  for (const char* tool : {"wget", "docker", "axe", "pa11y"}) bin.AddScript(tool, "exit 0");
  // npm installs sitespeed.io but fails for Lighthouse.
  bin.AddScript("npm",
                "echo \"npm says: $*\"\n"
                "[ \"$3\" = lighthouse ] && exit 1\nexit 0");
  std::vector<std::string> args = kOnePageAudit;
  args.push_back(server_.Url());
  ProgramRun run = RunBinary({args, scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  EXPECT_EQ(run.Status, 3) << "Lighthouse could not be installed: no page audited";
  const std::string lines =
      "[INFO] Checking dependencies...\n"
      "[WARN] Lighthouse not found. Attempting to install via npm...\n"
      "npm says: install -g lighthouse\n"
      "[ERR]  Failed to install Lighthouse: exit status 1\n"
      "[WARN] sitespeed.io not found. Installing via npm...\n"
      "npm says: install -g sitespeed.io\n"
      "[OK]   sitespeed.io installed successfully.\n" +
      kBannerTop;
  EXPECT_TRUE(run.Out.starts_with(lines)) << run.Out;
}

TEST_F(CliTest, DiscoveryOnlyInstallsNoAuditToolAndSaysWhatItDid) {
  FakeBin bin(scratch_, "npmlog");
  bin.AddScript("wget", "exit 0");
  const std::string log = scratch_.Path() + "/npm.log";
  bin.AddScript("npm", "echo \"$*\" >> '" + log + "'\nexit 1");
  ProgramRun run =
      RunBinary({{"--discover-only", server_.Url()}, scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  EXPECT_EQ(run.Status, 0);
  EXPECT_FALSE(platform::Exists(log)) << "npm was asked: " << Slurp(log);
  EXPECT_TRUE(run.Out.starts_with("[INFO] Checking dependencies...\n" + kBannerTop)) << run.Out;
  EXPECT_TRUE(run.Out.ends_with(kDiscoveryDone)) << run.Out;
  EXPECT_EQ(run.Out.find("All audits complete"), std::string::npos);
}

TEST_F(CliTest, CompletionScriptsNameEveryFlag) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    ProgramRun run = Run({"completion", shell});
    EXPECT_EQ(run.Status, 0) << shell;
    for (const char* flag : {"max", "cats", "logo", "crawler", "info", "skip", "version", "budget",
                             "runs", "preset", "baseline", "no-baseline"}) {
      EXPECT_NE(run.Out.find(flag), std::string::npos) << shell << " lacks " << flag;
    }
    EXPECT_EQ(run.Out.find("Checking dependencies"), std::string::npos);
  }
  EXPECT_EQ(Run({"completion", "tcsh"}).Status, 1);
}

}  // namespace
}  // namespace kwa::testing
