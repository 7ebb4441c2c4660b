// Page discovery through the built binary: each method, the fallbacks and their console
// lines, with the page list that --discover-only writes. Sites are served on 127.0.0.1.

#include <gtest/gtest.h>

#include "http_server.h"
#include "moved_site.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

std::string UrlSet(const std::vector<std::string>& locs) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                    R"(<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const auto& l : locs) xml += "<url><loc>" + l + "</loc></url>";
  return xml + "</urlset>";
}

/// Serves `body` to everyone but our own client, which is sent round in circles until its
/// request limit fails the fetch: a site only wget can read.
TestHandler OnlyForOthers(std::string body) {
  return [body = std::move(body)](const TestRequest& r) {
    auto ua = r.Headers.find("User-Agent");
    if (ua != r.Headers.end() && ua->second.find("RadAzedoZez") != std::string::npos) {
      return TestResponse{302, "", "text/html", {{"Location", r.Path}}};
    }
    return TestResponse{200, body, "text/html", {}};
  };
}

class DiscoveryTest : public ::testing::Test {
 protected:
  /// Runs the binary in the scratch folder with quiet stand-ins for the audit tools, the real
  /// wget and, when given, a stand-in Screaming Frog.
  ProgramRun Run(std::vector<std::string> args, const std::string& frog = "") {
    FakeBin bin(scratch_, "bin");
    for (const char* tool : {"sitespeed.io", "axe", "pa11y", "docker"})
      bin.AddScript(tool, "exit 0");
    bin.AddScript("lighthouse", "echo 12.8.2");
    bin.LinkReal("wget");
    bin.LinkReal("mkdir");
    bin.LinkReal("cat");
    if (!frog.empty()) bin.AddScript("screamingfrogseospider", frog);
    ProgramRun run = RunBinary(
        {std::move(args), scratch_.Path(), {{"PATH", bin.Path()}, {"TMPDIR", tmp_.Path()}}, {}});
    EXPECT_TRUE(platform::WalkFiles(tmp_.Path()).empty()) << "scratch files were left behind";
    return run;
  }

  /// The first column of the one pages.tsv written so far, which is then removed.
  std::vector<std::string> TakeListedURLs() {
    std::vector<std::string> lists = PageLists();
    platform::RemoveAll(scratch_.Path() + "/lighthouse-reports");
    EXPECT_EQ(lists.size(), 1u);
    if (lists.size() != 1) return {};
    std::vector<std::string> urls;
    size_t pos = lists[0].find('\n');  // past the header
    while (pos != std::string::npos && pos + 1 < lists[0].size()) {
      size_t end = lists[0].find('\n', pos + 1);
      urls.push_back(lists[0].substr(pos + 1, lists[0].find('\t', pos + 1) - pos - 1));
      pos = end;
    }
    return urls;
  }

  /// The pages.tsv files written so far, in lexical order of their folders.
  std::vector<std::string> PageLists() {
    std::vector<std::string> lists;
    for (const auto& f : platform::WalkFiles(scratch_.Path() + "/lighthouse-reports")) {
      if (f.ends_with("/pages.tsv")) lists.push_back(Slurp(f));
    }
    return lists;
  }

  TestServer site_;
  ScratchDir scratch_;
  ScratchDir tmp_;
};

const std::string kHeader = "url\tstatus\tindexability\twords\ttitle_length\n";

TEST_F(DiscoveryTest, SitemapIsCappedThenMeasured) {
  std::vector<std::string> locs;
  for (int i = 1; i <= 10; ++i) {
    std::string path = "/p" + std::to_string(i);
    site_.Page(path, "<title>Page " + std::to_string(i) + "</title><p>some words</p>");
    locs.push_back(path);
  }
  site_.Page("/sitemap.xml", UrlSet(locs), "application/xml");
  for (const char* method : {"auto", "sitemap", "spider", "Crawler"}) {
    ProgramRun run = Run({"--discover-only", "--max", "3", "--crawler", method, site_.Url()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("[OK]   Sitemap discovered 10 URL(s)\n"), std::string::npos) << method;
    EXPECT_NE(run.Out.find("[INFO] Enriching 3 URL(s) with HTTP metrics...\n"), std::string::npos);
    EXPECT_EQ(run.Out.find("Native crawler"), std::string::npos) << method;
  }
  EXPECT_EQ(site_.Hits("/p4"), 0) << "only the kept pages are fetched";
  std::vector<std::string> lists = PageLists();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists.back(), kHeader + site_.Url("/p1") + "\t200\tIndexable\t3\t6\n" +
                              site_.Url("/p2") + "\t200\tIndexable\t3\t6\n" + site_.Url("/p3") +
                              "\t200\tIndexable\t3\t6\n");
}

TEST_F(DiscoveryTest, CrawlerFollowsLinksRelativeToTheirPage) {
  site_.Page("/", R"(<title>Home</title><a href="docs/">docs</a><a href="/style.css">css</a>)");
  site_.Page("/docs/", R"(<a href="intro.html">intro</a> <a href="../">up</a>)");
  site_.Page("/docs/intro.html", R"(<meta name="robots" content="noindex"><p>Intro text</p>)");
  ProgramRun run = Run({"--discover-only", "--crawler", "crawler", "--info", site_.Url()});
  EXPECT_NE(run.Out.find("[DEBUG] Starting discovery phase using method: crawler\n"),
            std::string::npos);
  EXPECT_NE(run.Out.find("[OK]   Native crawler discovered & enriched 3 URL(s).\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("Sitemap"), std::string::npos);
  ASSERT_EQ(PageLists().size(), 1u);
  EXPECT_EQ(PageLists()[0], kHeader + site_.Url() + "\t200\tIndexable\t3\t4\n" +
                                site_.Url("/docs/") + "\t200\tIndexable\t2\t0\n" +
                                site_.Url("/docs/intro.html") + "\t200\tNon-Indexable\t2\t0\n")
      << "\"../\" from /docs/ is the start page, listed once";
}

TEST_F(DiscoveryTest, BrokenSitemapFallsBackToTheCrawler) {
  site_.Page("/sitemap.xml", UrlSet({"/a", "/b"}).substr(0, 120), "application/xml");
  site_.Page("/sitemap_index.xml", std::string("\x1f\x8b\x08\x00\xff\xfe", 6),
             "application/octet-stream");
  site_.Page("/", "<p>only page</p>");
  ProgramRun run = Run({"--discover-only", site_.Url()});
  EXPECT_NE(run.Out.find("[WARN] No usable sitemap — trying native crawler...\n"),
            std::string::npos);
  EXPECT_NE(run.Out.find("[OK]   Native crawler discovered & enriched 1 URL(s).\n"),
            std::string::npos);
  EXPECT_EQ(PageLists().at(0), kHeader + site_.Url() + "\t200\tIndexable\t2\t0\n");
}

TEST_F(DiscoveryTest, EmptySitemapAuditsTheBaseURLWithoutMetrics) {
  site_.Page("/sitemap.xml", UrlSet({"  "}), "application/xml");
  ProgramRun run = Run({"--discover-only", site_.Url()});
  EXPECT_NE(run.Out.find("[OK]   Sitemap discovered 0 URL(s)\n"), std::string::npos);
  EXPECT_EQ(PageLists().at(0), kHeader + site_.Url() + "\tN/A\tN/A\tN/A\tN/A\n");
  // The one request is the chain's look at where the start address lands; none measures it.
  EXPECT_EQ(site_.Hits("/"), 1);
}

TEST_F(DiscoveryTest, WgetIsTheLastResort) {
  site_.Handle("/", OnlyForOthers(R"(<a href="/one.html">1</a><a href="/pic.png">p</a>)"));
  site_.Handle("/one.html", OnlyForOthers(R"(<a href="/">home</a>)"));
  ProgramRun run = Run({"--discover-only", "--info", "--crawler", "crawler", site_.Url()});
  const std::string out = run.Out;
  // In info mode wget is verbose and its log is shown on the error stream as it is written.
  EXPECT_NE(run.Err.find("Spider mode enabled"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find(site_.Url("/one.html")), std::string::npos);
  size_t first =
      out.find("[WARN] Native crawler failed: crawler found no URLs. Falling back to auto...\n");
  size_t sitemap = out.find("[WARN] No usable sitemap — trying native crawler...\n");
  size_t second =
      out.find("[WARN] Native crawler failed: crawler found no URLs. Trying wget spider...\n");
  size_t wget = out.find("[INFO] Crawling with wget --spider (this may take a moment)...\n");
  size_t found = out.find("[OK]   wget spider discovered 2 URL(s).\n");
  ASSERT_NE(found, std::string::npos) << out;
  EXPECT_TRUE(first < sitemap && sitemap < second && second < wget && wget < found) << out;
  // Our own fetches fail on this site, so the measured pages read N/A.
  EXPECT_EQ(PageLists().at(0), kHeader + site_.Url("/") + "\tN/A\tN/A\tN/A\tN/A\n" +
                                   site_.Url("/one.html") + "\tN/A\tN/A\tN/A\tN/A\n");
}

TEST_F(DiscoveryTest, NothingAnswersSoTheBaseURLRemains) {
  ProgramRun run = Run({"--discover-only", "http://127.0.0.1:1"});
  EXPECT_NE(run.Out.find("[WARN] wget spider found no URLs — using base URL only.\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(PageLists().at(0), kHeader + "http://127.0.0.1:1\tN/A\tN/A\tN/A\tN/A\n");
}

/// A stand-in Screaming Frog that counts its runs and exports `csv` under the folder given.
std::string Frog(const ScratchDir& scratch, const std::string& csv) {
  std::string file = scratch.Write("export.csv", csv);
  return "echo run >> " + scratch.Path() + "/frog-runs\n" +
         "while [ $# -gt 0 ]; do [ \"$1\" = --output-folder ] && out=\"$2\"; shift; done\n"
         "mkdir -p \"$out/exports\" && cat " +
         file + " > \"$out/exports/internal_html.csv\"";
}

TEST_F(DiscoveryTest, ScreamingFrogExportGivesPagesAndMetrics) {
  std::string csv = "Address,Status Code,Indexability,Title 1 Length,Word Count\n" +
                    site_.Url("/") + ",200,Indexable,12,345\n" +
                    "https://elsewhere.test/,200,Indexable,1,1\n";
  ProgramRun run =
      Run({"--discover-only", "--crawler", "screamingfrog", site_.Url()}, Frog(scratch_, csv));
  EXPECT_NE(run.Out.find("[OK]   Screaming Frog discovered & extracted metrics for 1 URL(s).\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(PageLists().at(0), kHeader + site_.Url("/") + "\t200\tIndexable\t345\t12\n");
  EXPECT_EQ(site_.Requests().size(), 0u) << "the export's metrics are used as they are";
}

TEST_F(DiscoveryTest, FailedScreamingFrogSwitchesTheRestOfTheRunToAuto) {
  TestServer second;
  for (TestServer* s : {&site_, &second}) s->Page("/sitemap.xml", UrlSet({"/x"}));
  ProgramRun run =
      Run({"--discover-only", "--info", "--crawler", "screamingfrog", site_.Url(), second.Url()},
          Frog(scratch_, "Address\n"));
  EXPECT_NE(run.Out.find("[WARN] Screaming Frog failed: screaming frog found no valid URLs. "
                         "Falling back to auto...\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(CountOf(run.Out, "[DEBUG] Starting discovery phase using method: screamingfrog\n"), 1u);
  EXPECT_EQ(CountOf(run.Out, "[DEBUG] Starting discovery phase using method: auto\n"), 1u);
  EXPECT_EQ(CountOf(run.Out, "[OK]   Sitemap discovered 1 URL(s)\n"), 2u);
  EXPECT_EQ(Slurp(scratch_.Path() + "/frog-runs"), "run\n") << "the second site never tries it";
  EXPECT_EQ(PageLists().size(), 2u);
}

TEST_F(DiscoveryTest, AStartThatMovesToAnotherHostShowsTheWholeSite) {
  MovedSite<TestServer> site;
  site.Page("/", R"(<title>Home</title><a href="/about">about</a> <a href="blog/">blog</a>)");
  site.Page("/about", "<title>About</title><p>about us</p>");
  site.Page("/blog/", R"(<a href="first">first</a> <a href="/about">about</a>)");
  site.Page("/blog/first", "<title>First</title>");
  const std::string old = site.OldUrl();
  const std::string redirect_line = "[INFO] The start address " + old + " redirects to " +
                                    site.Url("/") + " on another host; following the site's " +
                                    "links on localhost:" + std::to_string(site.Port()) +
                                    " and 127.0.0.1:" + std::to_string(site.Port()) + ".\n";
  const std::vector<std::string> rest = {site.Url("/about"), site.Url("/blog/"),
                                         site.Url("/blog/first")};
  auto with_home = [&](const std::string& home) {
    std::vector<std::string> all = {home};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };

  // The crawler, chosen and as the chain's fallback, lists what the unmoved address lists;
  // the home page under the name it was served by.
  for (const char* method : {"crawler", "auto"}) {
    ProgramRun run = Run({"--crawler", method, "--discover-only", old});
    EXPECT_EQ(CountOf(run.Out, redirect_line), 1u) << method << "\n" << run.Out;
    EXPECT_EQ(CountOf(run.Out, "redirects to"), 1u);
    EXPECT_NE(run.Out.find("[OK]   Native crawler discovered & enriched 4 URL(s).\n"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(TakeListedURLs(), with_home(site.Url("/"))) << method;
  }
  ProgramRun unmoved = Run({"--crawler", "crawler", "--discover-only", site.Url()});
  EXPECT_EQ(unmoved.Out.find("redirects to"), std::string::npos) << unmoved.Out;
  EXPECT_EQ(TakeListedURLs(), with_home(site.Url()));

  // A sitemap written for either name lists each page once, under its new name.
  site.Page("/sitemap.xml",
            UrlSet({"/about", old + "/blog/", site.Url("/blog/first"), site.Url("/about")}),
            "application/xml");
  ProgramRun sitemap = Run({"--discover-only", old});
  EXPECT_EQ(CountOf(sitemap.Out, redirect_line), 1u) << sitemap.Out;
  EXPECT_NE(sitemap.Out.find("[OK]   Sitemap discovered 3 URL(s)\n"), std::string::npos)
      << sitemap.Out;
  EXPECT_EQ(TakeListedURLs(), rest);
}

TEST_F(DiscoveryTest, WgetFollowsAStartThatMovesToAnotherHost) {
  MovedSite<TestServer> site;
  site.Handle("/", OnlyForOthers(R"(<a href="/one.html">1</a><a href="/pic.png">p</a>)"));
  site.Handle("/one.html", OnlyForOthers(R"(<a href="/">home</a>)"));
  ProgramRun run = Run({"--discover-only", "--crawler", "crawler", site.OldUrl()});
  EXPECT_EQ(CountOf(run.Out, "[INFO] The start address " + site.OldUrl() + " redirects to " +
                                 site.Url("/") + " on another host;"),
            1u)
      << run.Out;
  EXPECT_EQ(CountOf(run.Out, "redirects to"), 1u);
  EXPECT_NE(run.Out.find("[OK]   wget spider discovered 2 URL(s).\n"), std::string::npos)
      << run.Out;
  EXPECT_EQ(TakeListedURLs(), (std::vector<std::string>{site.Url("/"), site.Url("/one.html")}));
}

}  // namespace
}  // namespace kwa::testing
