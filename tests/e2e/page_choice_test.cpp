// Choosing pages on the built binary: --include and --exclude over every discovery method and
// the crawler's links, --robots with its groups and Sitemap lines, what -i prints for each URL
// left out, the counts in pages.tsv, summary.md and results.json, and a bad expression.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "local_site.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

std::string UrlSet(const std::vector<std::string>& locs) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                    R"(<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const auto& l : locs) xml += "<url><loc>" + l + "</loc></url>";
  return xml + "</urlset>";
}

std::string Links(const std::vector<std::string>& hrefs) {
  std::string body = "<title>Page</title><p>some words here</p>";
  for (const auto& h : hrefs) body += "<a href=\"" + h + "\">link</a>";
  return body;
}

class PageChoice : public ::testing::Test {
 protected:
  /// Runs the binary in the scratch folder with stand-ins for every outside tool; Lighthouse
  /// writes a real report of a small page for every address.
  /// `docker` is the stand-in's script.
  ProgramRun Run(std::vector<std::string> args, const std::string& docker = "exit 0") {
    platform::RemoveAll(scratch_.Path() + "/lighthouse-reports");
    FakeBin bin(scratch_, "bin");
    for (const char* tool : {"wget", "sitespeed.io", "axe", "pa11y"}) {
      bin.AddScript(tool, "exit 0");
    }
    bin.AddScript("docker", docker);
    bin.LinkReal("cat");
    const std::string report =
        std::string(kSourceDir) + "/tests/fixtures/lighthouse/about-page.report.json";
    bin.AddScript("lighthouse",
                  "if [ \"$1\" = --version ]; then echo 12.8.2; exit 0; fi\n"
                  "for a in \"$@\"; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                  "esac; done\n"
                  "cat '" +
                      report +
                      "' > \"$out.report.json\"\n"
                      "echo '<html></html>' > \"$out.report.html\"\n");
    return RunBinary({std::move(args), scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  }

  /// The one report folder of the last run, or "" when there is none.
  std::string ReportDir() {
    std::vector<std::string> dirs;
    std::error_code ec;
    for (fs::directory_iterator it(scratch_.Path() + "/lighthouse-reports", ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_directory()) dirs.push_back(it->path().string());  // not the history store
    }
    EXPECT_LE(dirs.size(), 1u);
    return dirs.size() == 1 ? dirs[0] : "";
  }

  /// The lines of the last run's pages.tsv after its header.
  std::vector<std::string> ListedLines() {
    std::string tsv = Slurp(ReportDir() + "/pages.tsv");
    std::vector<std::string> lines;
    size_t pos = tsv.find('\n');
    while (pos != std::string::npos && pos + 1 < tsv.size()) {
      size_t end = tsv.find('\n', pos + 1);
      std::string line = tsv.substr(pos + 1, end - pos - 1);
      lines.push_back(line.substr(0, line.find('\t')));
      pos = end;
    }
    return lines;
  }

  LocalSite site_;
  ScratchDir scratch_;
};

TEST_F(PageChoice, CrawlerFollowsOnlyTheLinksTheFiltersAndRobotsAllow) {
  // Our own group replaces the one for everyone, which would forbid the whole site.
  site_.Page("/robots.txt",
             "User-agent: *\nDisallow: /\n\n"
             "User-agent: RadAzedoZez\nDisallow: /private/\nAllow: /private/open\n"
             "Disallow: /*?sort=\n",
             "text/plain");
  site_.Page("/", Links({"/blog/", "/blog/a", "/blog/b", "/about", "/private/x", "/private/open",
                         "/shop?sort=price"}));
  site_.Page("/blog/", Links({"/blog/c", "/private/y"}));
  for (const char* p : {"/blog/a", "/blog/b", "/blog/c", "/about", "/private/x", "/private/y",
                        "/private/open", "/shop"}) {
    site_.Page(p, Links({}));
  }
  ProgramRun run = Run({"--discover-only", "--crawler", "crawler", "--robots", "--exclude",
                        "/blog/b", "--exclude", "about$", "-i", site_.Url()});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;

  EXPECT_EQ(ListedLines(),
            (std::vector<std::string>{site_.Url(), site_.Url("/blog/"), site_.Url("/blog/a"),
                                      site_.Url("/private/open"), site_.Url("/blog/c"),
                                      "# left out: 2 excluded by --exclude",
                                      "# left out: 3 disallowed by robots.txt"}));
  // A link left out is never fetched, so nothing behind it is found either.
  for (const char* p : {"/blog/b", "/about", "/private/x", "/private/y", "/shop"}) {
    EXPECT_EQ(site_.Hits(p), 0) << p;
  }
  EXPECT_EQ(site_.Hits("/robots.txt"), 1);
  for (const auto& [reason, path] : std::vector<std::pair<std::string, std::string>>{
           {"excluded by --exclude", "/blog/b"},
           {"excluded by --exclude", "/about"},
           {"disallowed by robots.txt", "/private/x"},
           {"disallowed by robots.txt", "/shop?sort=price"},
           {"disallowed by robots.txt", "/private/y"}}) {
    EXPECT_EQ(CountOf(run.Out, "[DEBUG] Left out (" + reason + "): " + site_.Url(path) + "\n"), 1u)
        << path << "\n"
        << run.Out;
  }
  EXPECT_NE(run.Out.find("[INFO] Left out 5 URL(s) found: 2 excluded by --exclude, 3 disallowed "
                         "by robots.txt\n"),
            std::string::npos)
      << run.Out;
}

TEST_F(PageChoice, RobotsSitemapLinesFeedSitemapDiscoveryAndIncludesComeBeforeTheCap) {
  // No sitemap at a well-known place: only robots.txt knows where it is.
  site_.Page("/robots.txt", "Sitemap: " + site_.Url("/maps/pages.xml") + "\n", "text/plain");
  site_.Page("/maps/pages.xml",
             UrlSet({site_.Url("/fr/1"), site_.Url("/en/1"), site_.Url("/fr/2"), site_.Url("/de/1"),
                     site_.Url("/en/2"), site_.Url("/en/3")}),
             "application/xml");
  site_.Page("/", Links({"/fr/1"}));
  ProgramRun run = Run({"--discover-only", "--robots", "--include", "/en/", "--include", "/de/",
                        "--max", "3", site_.Url()});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[OK]   Sitemap discovered 6 URL(s)\n"), std::string::npos) << run.Out;
  EXPECT_EQ(ListedLines(),
            (std::vector<std::string>{site_.Url("/en/1"), site_.Url("/de/1"), site_.Url("/en/2"),
                                      "# left out: 2 not matched by --include"}));
  // Without -i no URL is printed, only the count.
  EXPECT_EQ(run.Out.find("[DEBUG] Left out"), std::string::npos);
  EXPECT_NE(run.Out.find("[OK]   Discovery only: 3 page(s) listed in "), std::string::npos);
  EXPECT_NE(run.Out.find(" (2 left out)\n"), std::string::npos) << run.Out;

  // Without --robots the file is not read: no sitemap is found and the crawler takes over.
  ProgramRun plain = Run({"--discover-only", "--include", "/fr/", site_.Url()});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(site_.Hits("/robots.txt"), 1);
  EXPECT_NE(plain.Out.find("[WARN] No usable sitemap — trying native crawler...\n"),
            std::string::npos);
  // The start page does not match: its links are followed, but it is not listed.
  EXPECT_EQ(ListedLines(), (std::vector<std::string>{site_.Url("/fr/1"),
                                                     "# left out: 1 not matched by --include"}));
}

TEST_F(PageChoice, AnUnreadableRobotsFileLeavesNothingToAudit) {
  site_.Page("/robots.txt", "busy", "text/plain", 503);
  site_.Page("/sitemap.xml", UrlSet({site_.Url("/a"), site_.Url("/b")}), "application/xml");
  ProgramRun run = Run({"--robots", site_.Url()});
  // Nothing audited is a site not audited (status 3), not a run that went well.
  ASSERT_EQ(run.Status, 3) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Not audited: 1 site(s)\n     " + site_.Url() +
                         ": every page found was left out (2 disallowed by robots.txt)\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(
      run.Out.find("[WARN] Could not read " + site_.Url("/robots.txt") +
                   " (status 503); every page on " + site_.Url() + " is taken as disallowed.\n"),
      std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("[WARN] Every page found was left out (2 disallowed by robots.txt): "
                         "nothing to audit, no report written.\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(ReportDir(), "");
  EXPECT_EQ(site_.Hits("/a") + site_.Hits("/b"), 0);
  // A 404 means the site sets no rules at all.
  site_.Page("/robots.txt", "gone", "text/plain", 404);
  ProgramRun open = Run({"--robots", "--discover-only", site_.Url()});
  EXPECT_EQ(open.Status, 0) << open.Err;
  EXPECT_EQ(ListedLines(), (std::vector<std::string>{site_.Url("/a"), site_.Url("/b")}));
}

TEST_F(PageChoice, TheReportsCountWhatWasLeftOut) {
  site_.Page("/sitemap.xml",
             UrlSet({site_.Url("/"), site_.Url("/news?page=2"), site_.Url("/contact")}),
             "application/xml");
  for (const char* p : {"/", "/news", "/contact"}) site_.Page(p, Links({}));
  ProgramRun run = Run({site_.Url(), "--exclude", "[?&]page=", "-i", "--skip",
                        "observatory,zap,siteone,axe,pa11y,sitespeed"});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(
      run.Out.find("[DEBUG] Left out (excluded by --exclude): " + site_.Url("/news?page=2") + "\n"),
      std::string::npos)
      << run.Out;
  EXPECT_EQ(site_.Hits("/news"), 0);
  const std::string dir = ReportDir();
  ASSERT_NE(dir, "");

  const std::string summary = Slurp(dir + "/summary.md");
  EXPECT_NE(summary.find("**Pages      :** 2  \n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("**Left out   :** 1 URL(s) found — 1 excluded by --exclude  \n"),
            std::string::npos)
      << summary;

  const std::string results = dir + "/results.json";
  EXPECT_EQ(ResultsSchemaErrors(results), "");
  auto doc = nlohmann::json::parse(Slurp(results), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["leftOut"], nlohmann::json::parse(R"({"total": 1, "reasons": {
              "excluded by --exclude": 1, "not matched by --include": 0,
              "disallowed by robots.txt": 0}})"));
  EXPECT_EQ(doc["pages"].size(), 2u);
}

TEST_F(PageChoice, ABadExpressionIsRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--include", "/ok/", "--include", "(unclosed"},
       "invalid argument \"(unclosed\" for \"--include\" flag: missing ): (unclosed"},
      {{"--exclude=a**"},
       "invalid argument \"a**\" for \"--exclude\" flag: bad repetition "
       "operator: **"},
  };
  for (auto& c : cases) {
    c.args.push_back(site_.Url());
    ProgramRun run = Run(c.args);
    EXPECT_EQ(run.Status, 1) << c.message;
    EXPECT_EQ(run.Err.rfind("Error: " + c.message + "\n", 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, c.message + "\n");
  }
  EXPECT_TRUE(site_.Requests().empty());
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/lighthouse-reports"));
}

/// The addresses of the pages of the last run's results.json, in order.
std::vector<std::string> ResultPages(const std::string& dir) {
  auto doc = nlohmann::json::parse(Slurp(dir + "/results.json"), nullptr, false);
  std::vector<std::string> urls;
  if (!doc.is_object() || !doc["pages"].is_array()) return urls;
  for (const auto& p : doc["pages"]) urls.push_back(p.value("url", ""));
  return urls;
}

const std::vector<std::string> kAllToolsSkipped = {"--skip",
                                                   "observatory,zap,siteone,axe,pa11y,sitespeed"};

TEST_F(PageChoice, APlainListOfPagesIsFilteredAndEachPageAuditedOnce) {
  for (const char* p : {"/", "/blog/1", "/shop"}) site_.Page(p, Links({}));
  // A Latin-1 byte in an address is percent-encoded, never a reason to stop the run.
  const std::string list =
      scratch_.Write("pages.txt", "# the pages to audit\n\n" + site_.Url() + "\n" + site_.Url("/") +
                                      "\n  " + site_.Url("/blog/1") + "  \n" + site_.Url("/shop") +
                                      "\n" + site_.Url("/caf\xe9") + "\n");
  std::vector<std::string> args = {"--pages", list, "--exclude", "/blog/"};
  args.insert(args.end(), kAllToolsSkipped.begin(), kAllToolsSkipped.end());
  ProgramRun run = Run(args);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Left out 1 page(s) of the list: 1 excluded by --exclude"),
            std::string::npos)
      << run.Out;
  const std::string dir = ReportDir();
  ASSERT_NE(dir, "");
  EXPECT_EQ(ResultsSchemaErrors(dir + "/results.json"), "");
  EXPECT_EQ(ResultPages(dir),
            (std::vector<std::string>{site_.Url(), site_.Url("/shop"), site_.Url("/caf%E9")}));
  auto doc = nlohmann::json::parse(Slurp(dir + "/results.json"), nullptr, false);
  EXPECT_EQ(doc["leftOut"]["reasons"]["excluded by --exclude"], 1);
}

TEST_F(PageChoice, WithShardTheListIsTakenAsItIs) {
  for (const char* p : {"/", "/blog/1", "/shop"}) site_.Page(p, Links({}));
  const std::string list = scratch_.Write(
      "pages.txt", site_.Url("/") + "\n" + site_.Url("/blog/1") + "\n" + site_.Url("/shop") + "\n");
  std::vector<std::string> args = {"--pages", list, "--shard", "2/2", "--exclude", "/blog/"};
  args.insert(args.end(), kAllToolsSkipped.begin(), kAllToolsSkipped.end());
  ProgramRun run = Run(args);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[WARN] --include, --exclude and --robots do not apply with --shard"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(ResultPages(ReportDir()),
            (std::vector<std::string>{site_.Url("/blog/1"), site_.Url("/shop")}));
}

TEST_F(PageChoice, AListWithAnAddressThatIsNotHttpIsRefusedNamingTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {site_.Url("/") + "\nftp://127.0.0.1/file\n", "line 2 is not an http or https address"},
      {"# list\nfile:///etc/passwd\n", "line 2 is not an http or https address"},
      {"-rf\n", "line 1 is not an http or https address"},
  };
  for (const Case& c : cases) {
    const std::string list = scratch_.Write("pages.txt", c.text);
    ProgramRun run = Run({"--pages", list});
    EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("--pages " + list + ": " + c.message), std::string::npos) << run.Out;
  }
  EXPECT_TRUE(site_.Requests().empty());
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/lighthouse-reports"));
}

TEST_F(PageChoice, RepeatedSkipsAddUpAndAnUnknownNameIsWarnedOf) {
  site_.Page("/", Links({}));
  const std::string log = scratch_.Path() + "/docker.log";
  ProgramRun run = Run({site_.Url(), "--max", "1", "--skip", "observatory,axe,pa11y,sitespeed",
                        "--skip", "zap", "--skip", "siteone", "--skip", "axee"},
                       "echo \"$*\" >> '" + log + "'\nexit 0");
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  const std::string calls = platform::Exists(log) ? Slurp(log) : "";
  EXPECT_EQ(calls.find("zap-baseline.py"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("siteone-crawler"), std::string::npos) << calls;
  EXPECT_NE(run.Out.find("[WARN] --skip \"axee\" names no tool and skips nothing (known: "
                         "observatory,zap,sitespeed,axe,pa11y,siteone)\n"),
            std::string::npos)
      << run.Out;
}

}  // namespace
}  // namespace kwa::testing
