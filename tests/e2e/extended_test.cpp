// A whole run with every extended check switched on: the built program against a two-page site
// on 127.0.0.1, with real Lighthouse, axe and pa11y, a mock HTTP Observatory, and stand-ins for
// sitespeed.io and for Docker playing ZAP and the SiteOne crawler.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "http_server.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("extended/" + name);
}

/// Everything from `heading` up to the next "## " heading.
std::string Section(const std::string& doc, const std::string& heading) {
  size_t start = doc.find(heading);
  if (start == std::string::npos) return "";
  size_t end = doc.find("\n## ", start + heading.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

TEST(ExtendedRun, EveryCheckReachesTheReportsAndTheScansRunBesideThePages) {
  for (const char* tool : {"lighthouse", "axe", "pa11y"}) {
    ASSERT_FALSE(platform::LookPath(tool).empty()) << tool << ": run scripts/setup.sh first";
  }

  TestServer site;
  site.Page("/", Fixture("site/index.html"));
  site.Page("/next",
            "<!doctype html><html lang=en><head><title>Next page</title></head>"
            "<body><main><h1>Next</h1><p>A plain page.</p></main></body></html>");
  const std::string first = site.Url("/"), second = site.Url("/next");
  site.Page("/sitemap.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>" +
                first + "</loc></url>\n  <url><loc>" + second +
                "</loc></url>\n"
                "</urlset>\n",
            "application/xml");

  TestServer observatory;
  observatory.Handle("/api/v2/scan", [](const TestRequest&) {
    return TestResponse{200,
                        R"({"grade":"B","score":70,"tests_passed":8,"tests_failed":2})",
                        "application/json",
                        {}};
  });

  ScratchDir scratch;
  ScratchDir tmp;  // the program's temporary directory; nothing may stay in it
  FakeBin fakes(scratch);
  const std::string log = scratch.Path() + "/tools.log";
  const std::string lastPage = scratch.Path() + "/last-page-measured";
  const std::string zap = scratch.Write("zap.json", Fixture("zap-report.json"));
  const std::string siteone = scratch.Write("siteone.json", Fixture("siteone-output.json"));
  const std::string summary =
      scratch.Write("ss.json", Fixture("sitespeed-39.2.0-browsertime.pageSummary.json"));
  // ZAP ends only after the last page was measured, and then takes 3 s more: the reports must
  // wait for it. A scan that did not run beside the page loop gives up after 600 s (real
  // Lighthouse, axe and pa11y measure the pages, which takes minutes on a busy machine).
  fakes.AddScript("docker",
                  "case \"$*\" in\n"
                  "*zap-baseline.py*)\n"
                  "  echo zap start >> '" +
                      log +
                      "'\n"
                      "  for a in \"$@\"; do case \"$a\" in *:/zap/wrk/:rw) "
                      "dir=${a%:/zap/wrk/:rw};; esac; done\n"
                      "  i=0; while [ ! -e '" +
                      lastPage +
                      "' ] && [ $i -lt 6000 ]; do "
                      "i=$((i+1)); sleep 0.1; done\n"
                      "  sleep 3\n"
                      "  cat '" +
                      zap +
                      "' > \"$dir/report.json\"\n"
                      "  echo zap end >> '" +
                      log +
                      "' ;;\n"
                      "*) echo siteone >> '" +
                      log + "'; cat '" + siteone +
                      "' ;;\n"
                      "esac");
  fakes.AddScript("sitespeed.io",
                  "echo sitespeed $1 >> '" + log + "'\n" + "mkdir -p \"$3/pages/x/data\"\n" +
                      "cat '" + summary + "' > \"$3/pages/x/data/browsertime.pageSummary.json\"\n" +
                      "[ \"$1\" = '" + second + "' ] && : > '" + lastPage + "'\nexit 0");

  const char* path = std::getenv("PATH");
  RunRequest request;
  request.Args = {site.Url(), "--observatory-url", observatory.Url()};
  request.Cwd = scratch.Path();
  request.Env["PATH"] = fakes.Path() + ":" + (path ? path : "/usr/bin:/bin");
  request.Env["TMPDIR"] = tmp.Path();
  ProgramRun run = RunBinary(request);
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;

  // The scan was under way while the pages were measured, and ended after the last of them.
  const std::string tools = Slurp(log);
  ASSERT_NE(tools.find("zap end"), std::string::npos) << tools;
  EXPECT_LT(tools.find("zap start"), tools.find("sitespeed " + first)) << tools;
  EXPECT_GT(tools.find("zap end"), tools.find("sitespeed " + second)) << tools;
  EXPECT_EQ(CountOf(tools, "siteone"), 1u);

  // Console: the Observatory before the page loop, the tasks' lines whole among the loop's.
  const std::string& out = run.Out;
  size_t grade = out.find("\n[OK]   Observatory grade: B (70)\n");
  size_t page1 = out.find("  [1/2] " + first + " · ");
  size_t page2 = out.find("  [2/2] " + second + " · ");
  ASSERT_NE(grade, std::string::npos) << out;
  ASSERT_NE(page2, std::string::npos) << out;
  EXPECT_LT(grade, page1);
  for (const char* line : {"\n[INFO] Starting OWASP ZAP baseline scan (background)...\n",
                           "\n[INFO] Starting SiteOne Crawler (background)...\n"}) {
    size_t at = out.find(line);
    EXPECT_GT(at, grade) << line << out;
    EXPECT_LT(at, page2) << line << out;
  }

  std::vector<std::string> sites = Folders(scratch.Path() + "/lighthouse-reports");
  ASSERT_EQ(sites.size(), 1u);
  const std::string dir = sites[0];
  const std::string doc = Slurp(dir + "/summary.md");
  ASSERT_FALSE(doc.empty());

  const std::string security = Section(doc, "## 🔒 Security Analysis");
  EXPECT_NE(security.find("**Grade:** B &nbsp; **Score:** 70/100\n"), std::string::npos) << doc;
  EXPECT_NE(security.find("| Medium | Content Security Policy (CSP) Header Not Set | 3 |\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(security.find("| Low | X-Content-Type-Options Header Missing | 12 |\n"),
            std::string::npos)
      << doc;

  // Real axe and pa11y findings of the fixture page's known faults.
  const std::string access = Section(doc, "## ♿ Extended Accessibility");
  EXPECT_NE(access.find("### `" + first + "`"), std::string::npos) << doc;
  EXPECT_NE(access.find("- `image-alt` [critical]"), std::string::npos) << doc;
  EXPECT_NE(access.find("`WCAG2AA.Principle1.Guideline1_1.1_1_1.H37`"), std::string::npos) << doc;

  const std::string speed = Section(doc, "## ⚡ sitespeed.io Supplement");
  EXPECT_NE(speed.find("| `" + first + "` | 33 ms | 146 ms | N/A | 93 |\n"), std::string::npos)
      << doc;
  EXPECT_NE(speed.find("| `" + second + "` | 33 ms | 146 ms | N/A | 93 |\n"), std::string::npos)
      << doc;

  const std::string crawl = Section(doc, "## 🔗 SiteOne Crawler");
  EXPECT_NE(crawl.find("**Total:** 6 &nbsp; **Broken:** 2 &nbsp; **Redirects:** 1\n"),
            std::string::npos)
      << doc;
  EXPECT_NE(crawl.find("| `http://127.0.0.1:8765/gone.html` | error | HTTP 404 |\n"),
            std::string::npos)
      << doc;

  const std::string index = Slurp(dir + "/index.html");
  EXPECT_NE(index.find("Content Security Policy (CSP) Header Not Set"), std::string::npos);
  EXPECT_NE(index.find("http://127.0.0.1:8765/broken.css"), std::string::npos);
  EXPECT_GT(fs::file_size(dir + "/report.pdf"), 0u);
  if (!platform::LookPath("pdftotext").empty()) {
    platform::RunOptions keep;
    keep.Out.Capture = true;
    auto text = platform::Run("pdftotext", {dir + "/report.pdf", "-"}, keep);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->Out.find("Content Security Policy"), std::string::npos);
  }

  // Nothing of the extended checks stays behind: their scratch folders are gone, and the
  // browsers they drive kept their leftovers inside them (the real-tool tests beside the axe,
  // pa11y and sitespeed.io runners check that on an empty folder). The Chromium started for
  // Lighthouse and the PDF still leaves "org.chromium.Chromium.*" folders of its own.
  for (const std::string& name : Entries(tmp.Path())) {
    EXPECT_TRUE(name.starts_with("org.chromium.Chromium.")) << "left behind: " << name;
  }
}

}  // namespace
}  // namespace kwa::testing
