// The built program on a three-page site with stand-ins that note when they work: a Lighthouse
// and a sitespeed.io that note when they start and end measuring a page, and a browser kept for
// the PDF prints that notes when it prints. Our printing must never overlap a measurement, and
// each page's report is printed in the pause after its page.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "http_server.h"
#include "report_support.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PrintTiming, PageReportsArePrintedBetweenMeasurementsByOneKeptBrowser) {
  TestServer site;
  std::string urls;
  for (const char* path : {"/", "/second", "/third"}) {
    site.Page(path, std::string("<html><head><title>Page</title></head><body>") + path +
                        "</body></html>");
    urls += "<url><loc>" + site.Url(path) + "</loc></url>";
  }
  site.Page("/sitemap.xml",
            "<?xml version=\"1.0\"?><urlset "
            "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                urls + "</urlset>",
            "application/xml");

  ScratchDir scratch;
  FakeBin bin(scratch);
  for (const char* tool : {"cat", "sleep", "mkdir", "pdfunite"}) bin.LinkReal(tool);
  for (const char* tool : {"wget", "axe", "pa11y", "docker"}) bin.AddScript(tool, "exit 1");
  const std::string log = scratch.Path() + "/log";
  const std::string report =
      scratch.Write("lh.json", ReadFixture("lighthouse/about-page.report.json"));
  bin.AddScript("lighthouse",
                "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                "echo \"measure-start lighthouse $1\" >> '" +
                    log +
                    "'\n"
                    "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; esac; "
                    "done\n"
                    "sleep 0.3\ncat '" +
                    report +
                    "' > \"$out.report.json\"\necho '<p>page report</p>' > \"$out.report.html\"\n"
                    "echo \"measure-end lighthouse $1\" >> '" +
                    log + "'\n");
  const std::string summary = scratch.Write(
      "ss.json", ReadFixture("extended/sitespeed-39.2.0-browsertime.pageSummary.json"));
  bin.AddScript("sitespeed.io", "echo \"measure-start sitespeed $1\" >> '" + log +
                                    "'\nsleep 0.3\nmkdir -p \"$3/pages/x/data\"\ncat '" + summary +
                                    "' > \"$3/pages/x/data/browsertime.pageSummary.json\"\n"
                                    "echo \"measure-end sitespeed $1\" >> '" +
                                    log + "'\n");
  // Each print takes a while, so one running past its pause would show in the log.
  scratch.Write("bin/chromium", FakeBrowserScript(log, TinyPDF({"page report"}), "/bin/sleep 0.3"),
                true);
  const std::string tmp = scratch.Path() + "/tmp";
  fs::create_directories(tmp);

  auto run = RunBinary({{site.Url(), "--skip", "observatory,zap,siteone,axe,pa11y"},
                        scratch.Path(),
                        {{"PATH", bin.Path()}, {"TMPDIR", tmp}},
                        {}});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;

  const std::vector<std::string> lines = LinesOf(Slurp(log));
  std::string measuring;
  std::vector<std::string> order;
  for (const auto& line : lines) {
    if (line.starts_with("measure-start ")) {
      EXPECT_EQ(measuring, "") << "two measurements at once\n" << Slurp(log);
      measuring = line;
    } else if (line.starts_with("measure-end ")) {
      measuring.clear();
    } else if (line.starts_with("print ") || line.starts_with("printed ")) {
      EXPECT_EQ(measuring, "") << "printed during a measurement: " << line << "\n" << Slurp(log);
    }
    if (line.starts_with("measure-start lighthouse") || line.starts_with("print ")) {
      order.push_back(line.starts_with("print ") ? "print" : "lighthouse");
    }
  }
  // Page, its report, page, its report, page, its report, then the report page at the end.
  EXPECT_EQ(order, (std::vector<std::string>{"lighthouse", "print", "lighthouse", "print",
                                             "lighthouse", "print", "print"}))
      << Slurp(log);
  // One browser for every print, closed at the end.
  size_t browsers = 0;
  for (const auto& line : lines) browsers += line.starts_with("start ") ? 1 : 0;
  EXPECT_EQ(browsers, 1u) << Slurp(log);
  EXPECT_EQ(CountOf(Slurp(log), "fresh "), 0u) << Slurp(log);
  EXPECT_TRUE(Slurp(log).ends_with("close\n")) << Slurp(log);
  EXPECT_TRUE(IsEmptyDir(tmp)) << "left in TMPDIR";

  // The merged PDF: the report page and the three page reports.
  std::string dir;
  for (const auto& e : fs::directory_iterator(scratch.Path() + "/lighthouse-reports")) {
    if (e.is_directory()) dir = e.path().string();  // beside it: the history store
  }
  EXPECT_EQ(PdfPages(dir + "/report.pdf"), 4) << run.Out;
  EXPECT_NE(run.Out.find("report.pdf now includes all page reports"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace kwa::testing
