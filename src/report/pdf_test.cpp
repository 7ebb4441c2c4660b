#include "report/pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "findings_support.h"
#include "flows_report_support.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/pdf_internal.h"
#include "report_support.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::report {
namespace {

using testing::FakeBin;
using testing::PdfPages;
using testing::PdfPageText;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::Slurp;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

/// Calls separated by "--" lines in a stand-in's log, each as its argument list.
std::vector<std::vector<std::string>> Calls(const std::string& log) {
  std::vector<std::vector<std::string>> calls(1);
  for (const auto& line : Lines(log)) {
    if (line == "--") {
      calls.emplace_back();
    } else {
      calls.back().push_back(line);
    }
  }
  calls.pop_back();
  return calls;
}

audit::AuditResult Page(const std::string& safeName) {
  audit::AuditResult r;
  r.URL = "https://www.example.org/" + safeName;
  r.SafeName = safeName;
  r.Lighthouse.Performance = 0.93;
  r.Lighthouse.SEO = 0.61;
  r.Lighthouse.Accessibility = 0.3;
  return r;
}

/// A report directory, a private temporary directory and stand-ins for Chrome and pdfunite
/// that log their arguments (Chrome those of its prints to file). Chrome fails on inputs whose name
/// holds "fails" (status 3), or on everything when `chromeStatus` is not 0; otherwise it writes a
/// one-page PDF.
struct FakeRun {
  ScratchDir scratch;
  std::string reportDir = scratch.Path() + "/site";
  std::string tmp = scratch.Path() + "/tmp";
  std::string chromeLog = scratch.Path() + "/chrome.log";
  std::string uniteLog = scratch.Path() + "/pdfunite.log";
  FakeBin bin{scratch};
  config::Config cfg;

  explicit FakeRun(int chromeStatus = 0) {
    fs::create_directories(reportDir);
    fs::create_directories(tmp);
    const std::string pdf = scratch.Write("one.pdf", testing::TinyPDF({"page"}));
    cfg.ChromeBin = scratch.Write(
        "chrome",
        // A Chrome without the debugging pipe: every print is one of its own.
        "#!/bin/sh\ncase \" $* \" in *' --remote-debugging-pipe '*) exit 1;; esac\n"
        "out=''\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
            chromeLog +
            "'; case \"$a\" in --print-to-pdf=*) out=\"${a#--print-to-pdf=}\";; esac; done\n"
            "echo -- >> '" +
            chromeLog + "'\n" +
            (chromeStatus != 0 ? "exit " + std::to_string(chromeStatus) + "\n" : "") +
            "case \"$*\" in *fails*) exit 3;; esac\ncp '" + pdf + "' \"$out\"\n",
        true);
    bin.AddScript("pdfunite", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + uniteLog +
                                  "'; last=\"$a\"; done\necho -- >> '" + uniteLog +
                                  "'\n/bin/cp \"$1\" \"$last\"");
    cfg.ReportDir = reportDir;
    cfg.Domain = "example.org";
    cfg.AuditDate = "2025-01-12 14:03";
    cfg.LHVersion = "12.8.2";
  }

  std::string Report(const std::string& safeName) {
    return scratch.Write("site/" + safeName + ".report.html", "<p>" + safeName + "</p>");
  }
};

TEST(GeneratePDF, WithoutChromeItOnlySaysSo) {
  ScratchDir dir;
  config::Config cfg;
  cfg.ReportDir = dir.Path();
  console::Capture out;
  EXPECT_TRUE(GeneratePDF(
      {.Cfg = cfg, .Pages = {Page("a")}, .Avg = {90, 90, 90, 90}, .Method = "sitemap"}));
  EXPECT_EQ(out.Text(), "[WARN] Chrome not found — skipping PDF generation.\n");
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(GeneratePDF, PrintsTheReportThenEachPageReportAndMergesThem) {
  FakeRun run;
  run.Report("a");
  run.Report("c_fails");
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg,
                           .Pages = {Page("a"), Page("b_no_report"), Page("c_fails")},
                           .Avg = {80, 60, 30, -1},
                           .Method = "sitemap"}));

  const std::string pdfFile = run.reportDir + "/report.pdf";
  EXPECT_EQ(Lines(out.Text()), (std::vector<std::string>{
                                   "[INFO] Generating PDF report...",
                                   "[OK]   PDF generated: " + pdfFile,
                                   "[WARN] Could not generate PDF for c_fails: exit status 3",
                                   "[OK]   report.pdf now includes all page reports",
                               }));

  auto chrome = Calls(Slurp(run.chromeLog));
  ASSERT_EQ(chrome.size(), 3u);
  const std::string page = chrome[0].back().substr(std::string("file://").size());
  EXPECT_TRUE(page.starts_with(run.tmp + "/web_audit_pdf_")) << page;
  EXPECT_TRUE(page.ends_with(".html")) << page;
  EXPECT_FALSE(platform::Exists(page)) << "the temporary page outlives the writer";
  EXPECT_EQ(chrome[0], (std::vector<std::string>{
                           "--headless", "--disable-gpu", "--no-sandbox",
                           "--print-to-pdf=" + pdfFile, "--print-to-pdf-no-header",
                           "--no-pdf-header-footer", "--run-all-compositor-stages-before-draw",
                           "--virtual-time-budget=5000", "file://" + page}));
  EXPECT_EQ(chrome[1],
            (std::vector<std::string>{
                "--headless", "--disable-gpu", "--no-sandbox",
                "--print-to-pdf=" + run.reportDir + "/a.report.pdf", "--print-to-pdf-no-header",
                "--no-pdf-header-footer", "--run-all-compositor-stages-before-draw",
                "--virtual-time-budget=8000", "file://" + run.reportDir + "/a.report.html"}));
  EXPECT_EQ(chrome[2][3], "--print-to-pdf=" + run.reportDir + "/c_fails.report.pdf");

  auto unite = Calls(Slurp(run.uniteLog));
  ASSERT_EQ(unite.size(), 1u);
  EXPECT_EQ(unite[0], (std::vector<std::string>{pdfFile, run.reportDir + "/a.report.pdf",
                                                run.reportDir + "/report_merged.pdf"}));
  EXPECT_TRUE(platform::Exists(pdfFile));
  EXPECT_FALSE(platform::Exists(run.reportDir + "/a.report.pdf"));
  EXPECT_FALSE(platform::Exists(run.reportDir + "/report_merged.pdf"));
  EXPECT_TRUE(fs::is_empty(run.tmp));
}

TEST(GeneratePDF, AFailedReportPageStopsBeforeThePageReports) {
  FakeRun run(2);
  run.Report("a");
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF(
      {.Cfg = run.cfg, .Pages = {Page("a")}, .Avg = {80, 60, 30, -1}, .Method = "sitemap"}));
  EXPECT_EQ(Lines(out.Text()), (std::vector<std::string>{
                                   "[INFO] Generating PDF report...",
                                   "[WARN] Chrome failed to generate PDF: exit status 2",
                               }));
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 1u);
  EXPECT_FALSE(platform::Exists(run.uniteLog));
  EXPECT_TRUE(fs::is_empty(run.tmp));
}

TEST(GeneratePDF, AnInterruptedRunPrintsTheReportWithoutThePageReports) {
  FakeRun run;
  run.Report("a");
  run.Report("b");
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg,
                           .Pages = {Page("a"), Page("b")},
                           .Method = "sitemap",
                           .Interrupted = true,
                           .PlannedPages = 4}));
  EXPECT_EQ(Lines(out.Text()),
            (std::vector<std::string>{
                "[INFO] Generating PDF report...",
                "[OK]   PDF generated: " + run.reportDir + "/report.pdf",
                "[INFO] Interrupted: page reports not added to the PDF (see the .report.html "
                "files)",
            }));
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 1u);
  EXPECT_FALSE(platform::Exists(run.uniteLog));
  EXPECT_TRUE(platform::Exists(run.reportDir + "/a.report.html"));
  EXPECT_TRUE(fs::is_empty(run.tmp));
}

TEST(GeneratePDF, PageReportsPrintedDuringTheRunAreMergedAsTheyAre) {
  FakeRun run;
  run.Report("a");
  run.Report("c_fails");
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  const std::vector<audit::AuditResult> pages = {Page("a"), Page("b_no_report"), Page("c_fails")};
  PageReportPDFs printed(run.cfg);
  {
    console::Capture during;
    for (const auto& p : pages) printed.Print(p);
    printed.Print(pages[0]);  // once is enough
    // A failed print says so when it happens.
    EXPECT_EQ(during.Text(), "[WARN] Could not generate PDF for c_fails: exit status 3\n");
  }
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 2u);
  EXPECT_EQ(printed.Printed(pages[0]), std::vector<std::string>{run.reportDir + "/a.report.pdf"});
  EXPECT_EQ(printed.Printed(pages[1]), std::vector<std::string>{});
  EXPECT_EQ(printed.Printed(pages[2]), std::vector<std::string>{});

  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg, .Pages = pages, .Method = "sitemap"}, printed));
  const std::string pdfFile = run.reportDir + "/report.pdf";
  // Only the report page is printed now; the failed page is not tried again.
  EXPECT_EQ(Lines(out.Text()), (std::vector<std::string>{
                                   "[INFO] Generating PDF report...",
                                   "[OK]   PDF generated: " + pdfFile,
                                   "[OK]   report.pdf now includes all page reports",
                               }));
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 3u);
  auto unite = Calls(Slurp(run.uniteLog));
  ASSERT_EQ(unite.size(), 1u);
  EXPECT_EQ(unite[0], (std::vector<std::string>{pdfFile, run.reportDir + "/a.report.pdf",
                                                run.reportDir + "/report_merged.pdf"}));
  EXPECT_FALSE(platform::Exists(run.reportDir + "/a.report.pdf"));
}

TEST(GeneratePDF, PageReportsPrintedEarlyGoWhenTheReportCannotTakeThem) {
  // An interrupted run's PDF holds the report page only, and a failed report page means no
  // PDF at all: either way the page PDFs printed during the run are not left lying about.
  for (int chromeStatusAtTheEnd : {0, 2}) {
    SCOPED_TRACE(chromeStatusAtTheEnd);
    FakeRun run;
    run.Report("a");
    ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
    ScopedEnv tmp("TMPDIR", run.tmp);
    PageReportPDFs printed(run.cfg);
    printed.Print(Page("a"));
    ASSERT_TRUE(platform::Exists(run.reportDir + "/a.report.pdf"));
    if (chromeStatusAtTheEnd != 0) {
      run.scratch.Write("chrome", "#!/bin/sh\nexit " + std::to_string(chromeStatusAtTheEnd) + "\n",
                        true);
    }
    console::Capture out;
    ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg,
                             .Pages = {Page("a")},
                             .Method = "sitemap",
                             .Interrupted = chromeStatusAtTheEnd == 0,
                             .PlannedPages = 2},
                            printed));
    EXPECT_FALSE(platform::Exists(run.reportDir + "/a.report.pdf")) << out.Text();
    EXPECT_FALSE(platform::Exists(run.uniteLog));
    EXPECT_EQ(platform::Exists(run.reportDir + "/report.pdf"), chromeStatusAtTheEnd == 0);
  }
}

TEST(GeneratePDF, NoPageReportMeansNoMerge) {
  FakeRun run;
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg, .Pages = {Page("a"), Page("b")}, .Method = "crawler"}));
  EXPECT_EQ(Lines(out.Text()).size(), 2u) << out.Text();
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 1u);
  EXPECT_FALSE(platform::Exists(run.uniteLog));
}

TEST(GeneratePDF, APageLighthouseCouldNotAuditDoesNotReadAsPassing) {
  ScratchDir dir;
  const std::string kept = dir.Path() + "/printed.html";
  config::Config cfg;
  cfg.ReportDir = dir.Path();
  // A stand-in Chrome that keeps the page it was asked to print.
  cfg.ChromeBin = dir.Write("chrome",
                            "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in file://*) cp "
                            "\"${a#file://}\" '" +
                                kept + "';; esac; done\nexit 1\n",
                            true);
  audit::AuditResult audited = Page("fine");
  audited.Lighthouse.Audited = true;
  audit::AuditResult failed = Page("error_gone");
  failed.AxeRun = audit::ToolRun::Failed("axe is not installed");
  audit::SiteAuditData site;
  site.ZAP.Error = "Docker not found";
  site.SiteOne.Error = "skipped (--skip)";
  {
    console::Capture quiet;
    ASSERT_TRUE(GeneratePDF({.Cfg = cfg,
                             .Pages = {audited, failed},
                             .Site = site,
                             .Avg = {50, 50, 50, 50},
                             .Method = "sitemap",
                             .Interrupted = true,
                             .PlannedPages = 5}));
  }
  const std::string printed = Slurp(kept);
  EXPECT_EQ(testing::CountOf(printed, "No critical opportunities detected"), 1u);
  EXPECT_EQ(testing::CountOf(printed, "All checks passed ✓"), 1u);
  EXPECT_EQ(testing::CountOf(printed, "Not audited: the Lighthouse run failed"), 2u);
  EXPECT_EQ(testing::CountOf(printed, "Interrupted after 2 of 5 pages"), 1u);
  // Scans that never ran show why, never a count of 0.
  EXPECT_EQ(testing::CountOf(printed, "<div class=\"sec-value not-run\">not run</div>"), 2u);
  EXPECT_NE(printed.find("<div class=\"sec-sub\">Docker not found</div>"), std::string::npos);
  EXPECT_NE(printed.find("<div class=\"sec-sub\">skipped (--skip)</div>"), std::string::npos);
  EXPECT_NE(printed.find("title='axe is not installed'>N/A</span>"), std::string::npos);
}

/// The page the PDF writer hands to Chrome, kept by a stand-in Chrome.
std::string PrintedPage(const ScratchDir& dir, SiteReport report) {
  const std::string kept = dir.Path() + "/printed.html";
  report.Cfg.ReportDir = dir.Path();
  report.Cfg.ChromeBin = dir.Write("chrome",
                                   "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in file://*) cp "
                                   "\"${a#file://}\" '" +
                                       kept + "';; esac; done\nexit 1\n",
                                   true);
  console::Capture quiet;
  EXPECT_TRUE(GeneratePDF(report));
  return Slurp(kept);
}

TEST(GeneratePDFFixFirst, TheTopTenStandAfterTheAveragesWithHowManyMore) {
  ScratchDir dir;
  SiteReport report{.Pages = {Page("one")}, .Avg = {50, 50, 50, 50}, .Method = "sitemap"};
  report.Changes = compare::Comparison{};
  report.Findings = kwa::testing::MakeFindings(12, 20);
  report.Findings.Groups[0].Title = "Reduce unused JavaScript";
  report.Findings.Groups[0].SavingsMs = 1234;
  report.Findings.Groups[0].SavingsBytes = 348160;
  report.Findings.Groups[1].Waiver =
      findings::WaiverMatch{1, "vendor <widget>", "2027-01-01", false};
  report.Findings.Groups[1].Title = "</td><script>alert(1)</script>";
  const std::string printed = PrintedPage(dir, report);
  const size_t averages = printed.find("Overall Averages"),
               fix = printed.find("<div class=\"block fix-first\">"),
               changes = printed.find("Changes since"),
               breakdown = printed.find("Score breakdown by page");
  ASSERT_NE(fix, std::string::npos);
  EXPECT_LT(averages, fix);
  EXPECT_LT(fix, changes);
  EXPECT_LT(changes, breakdown);
  const std::string block = printed.substr(fix, changes - fix);
  EXPECT_EQ(testing::CountOf(block, "<td class=\"problem\">"), 10u);
  EXPECT_NE(block.find("<td class=\"problem\">Problem 10<span"), std::string::npos);
  EXPECT_EQ(block.find("Problem 11"), std::string::npos);
  EXPECT_NE(block.find("…and 2 more: every problem is in index.html and findings.csv."),
            std::string::npos);
  for (const char* part : {
           "<td>1</td>\n        <td class=\"problem\">Reduce unused JavaScript<span "
           "class=\"cat\">Accessibility</span></td>",
           "<td><span class=\"sev serious\">serious</span></td>",
           "<td>12 of 20 pages</td>",
           "<td>~1.2 s, 340 KiB</td>",
           "<td class=\"problem\">&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;<span",
           "<td class=\"left\">waived: vendor &lt;widget&gt;</td>",
           "<td class=\"left\">new</td>",
       }) {
    EXPECT_NE(block.find(part), std::string::npos) << part << "\nin:\n" << block;
  }

  // Nothing to list: one sentence, no table.
  report.Findings = {};
  const std::string none = PrintedPage(dir, report);
  const size_t at = none.find("<div class=\"block fix-first\">");
  ASSERT_NE(at, std::string::npos);
  const std::string empty = none.substr(at, none.find("Changes since", at) - at);
  EXPECT_NE(empty.find("<p class=\"fix-note\">Nothing was measured: no tool reported on any page, "
                       "so there is no list of problems.</p>"),
            std::string::npos)
      << empty;
  EXPECT_EQ(empty.find("<table"), std::string::npos);
}

/// The page `name` measured on the devices of `preset` in its order, with scores per device.
audit::AuditResult TwoDevicePage(const std::string& name, const std::string& preset) {
  audit::AuditResult r = Page(name);
  const auto devices = *config::ParseDevices(preset);
  r.Lighthouse.Device = devices[0];
  r.Lighthouse.Audited = true;
  audit::LighthouseRun other = r.Lighthouse;
  other.Device = devices[1];
  other.Performance = 0.41;
  other.Metrics.LCP.Shown = "7.5 s";
  r.Lighthouse.Metrics.LCP.Shown = "1.5 s";
  r.OtherDevices = {other};
  return r;
}

TEST(GeneratePDFDevices, EachPageAppendsEveryDevicesReportFirstDeviceFirst) {
  for (const std::string preset : {"mobile,desktop", "desktop,mobile"}) {
    SCOPED_TRACE(preset);
    const std::string first = preset.substr(0, preset.find(',')),
                      second = preset.substr(preset.find(',') + 1);
    FakeRun run;
    run.cfg.Preset = preset;
    for (const char* page : {"a", "c_fails"}) {
      run.Report(std::string(page) + ".mobile");
      run.Report(std::string(page) + ".desktop");
    }
    // Page b has the first device's report only.
    run.Report("b." + first);
    ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
    ScopedEnv tmp("TMPDIR", run.tmp);
    const std::vector<audit::AuditResult> pages = {
        TwoDevicePage("a", preset), TwoDevicePage("b", preset), TwoDevicePage("c_fails", preset)};
    PageReportPDFs printed(run.cfg);
    {
      console::Capture during;
      printed.Print(pages[0]);
      EXPECT_EQ(during.Text(), "");
    }
    EXPECT_EQ(printed.Printed(pages[0]),
              (std::vector<std::string>{run.reportDir + "/a." + first + ".report.pdf",
                                        run.reportDir + "/a." + second + ".report.pdf"}));
    console::Capture out;
    ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg, .Pages = pages, .Method = "sitemap"}, printed));
    const std::string pdfFile = run.reportDir + "/report.pdf";
    EXPECT_EQ(Lines(out.Text()),
              (std::vector<std::string>{
                  "[INFO] Generating PDF report...",
                  "[OK]   PDF generated: " + pdfFile,
                  "[WARN] Could not generate PDF for c_fails." + first + ": exit status 3",
                  "[WARN] Could not generate PDF for c_fails." + second + ": exit status 3",
                  "[OK]   report.pdf now includes all page reports",
              }));
    auto unite = Calls(Slurp(run.uniteLog));
    ASSERT_EQ(unite.size(), 1u);
    EXPECT_EQ(unite[0],
              (std::vector<std::string>{pdfFile, run.reportDir + "/a." + first + ".report.pdf",
                                        run.reportDir + "/a." + second + ".report.pdf",
                                        run.reportDir + "/b." + first + ".report.pdf",
                                        run.reportDir + "/report_merged.pdf"}));
    for (const char* page : {"a", "b"}) {
      for (const char* device : {".mobile", ".desktop"}) {
        EXPECT_FALSE(platform::Exists(run.reportDir + "/" + page + device + ".report.pdf"));
      }
    }
  }
}

TEST(GeneratePDFDevices, TheAveragesAndTheScoreAndVitalsTablesShowEveryDevice) {
  ScratchDir dir;
  SiteReport report{.Pages = {TwoDevicePage("one", "mobile,desktop")},
                    .Avg = {93, 61, 30, -1},
                    .DeviceAvg = {{config::Device::Mobile, {93, 61, 30, -1}},
                                  {config::Device::Desktop, {41, 61, 30, -1}}},
                    .Method = "sitemap"};
  report.Cfg.Preset = "mobile,desktop";
  const std::string printed = PrintedPage(dir, report);
  const size_t mobile = printed.find("<div class=\"device-name\">mobile</div>"),
               desktop = printed.find("<div class=\"device-name\">desktop</div>");
  ASSERT_NE(mobile, std::string::npos) << printed;
  ASSERT_NE(desktop, std::string::npos);
  EXPECT_LT(mobile, desktop);
  EXPECT_NE(printed.find("<div class=\"card-value\">93</div>", mobile), std::string::npos);
  EXPECT_NE(printed.find("<div class=\"card-value\">41</div>", desktop), std::string::npos);
  EXPECT_NE(printed.find("Gap (desktop − mobile): &nbsp;Performance <b>−52</b> &nbsp;SEO <b>0</b> "
                         "&nbsp;Accessibility <b>0</b> &nbsp;Best Practices <b>—</b>"),
            std::string::npos);
  const size_t breakdown = printed.find("Score breakdown by page"),
               vitals = printed.find("Core Web Vitals &amp; Performance Metrics");
  ASSERT_NE(breakdown, std::string::npos);
  ASSERT_NE(vitals, std::string::npos);
  const std::string scores = printed.substr(breakdown, vitals - breakdown);
  EXPECT_NE(scores.find("<th>Observatory</th><th>Device</th><th>Perf</th>"), std::string::npos);
  EXPECT_NE(scores.find("<td class=\"dev-stack names\"><div>mobile</div><div>desktop</div></td>"),
            std::string::npos)
      << scores;
  // Perf: 93 on mobile, then 41 on desktop.
  const size_t perf93 = scores.find("<span class='pill-val'>93</span>"),
               perf41 = scores.find("<span class='pill-val'>41</span>");
  ASSERT_NE(perf93, std::string::npos) << scores;
  ASSERT_NE(perf41, std::string::npos) << scores;
  EXPECT_LT(perf93, perf41);
  const std::string cwv = printed.substr(vitals);
  EXPECT_NE(cwv.find("<td class=\"dev-stack\"><div><span class=\"cwv-val\">1.5 s</span></div><div>"
                     "<span class=\"cwv-val\">7.5 s</span></div></td>"),
            std::string::npos)
      << cwv.substr(0, 3000);
  EXPECT_NE(printed.find("Top Optimisation Opportunities (per page) · mobile"), std::string::npos);
}

TEST(GeneratePDF, AHungChromeIsStoppedByTheWatchdog) {
  ScratchDir dir;
  const std::string chrome = dir.Write("chrome", "#!/bin/sh\nexec sleep 60\n", true);
  const auto start = std::chrono::steady_clock::now();
  auto r = detail::PrintToPDF(chrome, dir.Path() + "/in.html", dir.Path() + "/out.pdf", 5000,
                              std::chrono::milliseconds(1000));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "no result after 1s, Chrome was stopped");
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(GeneratePDF, AChromeThatEndsWellButWritesNoPDFHasFailed) {
  // What Chrome does with a page it cannot open: nothing printed, status 0. A PDF of an
  // earlier print at that place does not count as this one.
  ScratchDir dir;
  const std::string chrome = dir.Write("chrome", "#!/bin/sh\nexit 0\n", true);
  const std::string out = dir.Write("out.pdf", "%PDF-1.4 an earlier print");
  auto r = detail::PrintToPDF(chrome, dir.Path() + "/in.html", out, 5000,
                              std::chrono::milliseconds(10'000));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "Chrome wrote no PDF (could it open " + dir.Path() + "/in.html?)");
  EXPECT_FALSE(platform::Exists(out));
}

TEST(GeneratePDF, AFolderWithAHashStillGivesAFileAddress) {
  auto args = detail::ChromeArgs("/r/report.pdf", "/srv/a #1?%/p.html", 8000);
  EXPECT_EQ(args.back(), "file:///srv/a %231%3F%25/p.html");
}

TEST(GeneratePDF, AFolderThatIsNotUtf8GivesAnAsciiFileAddress) {
  EXPECT_EQ(detail::FileAddress("/r/caf\xe9/\xff\x01\x7f/caf\xc3\xa9.html"),
            "file:///r/caf%E9/%FF%01%7F/caf%C3%A9.html");
}

/// The whole road with the real Chromium and pdfunite: report page, page reports, merge.
TEST(GeneratePDF, RealChromeLeavesOneReportWithEveryPageReport) {
  const std::string chromium = platform::LookPath("chromium");
  if (chromium.empty() || platform::LookPath("pdfunite").empty()) {
    GTEST_SKIP() << "chromium or pdfunite is not installed";
  }
  ScratchDir dir;
  const std::string site = dir.Path() + "/site";
  fs::create_directories(site);
  fs::create_directories(dir.Path() + "/tmp");
  ScopedEnv tmp("TMPDIR", dir.Path() + "/tmp");
  dir.Write("site/one.report.html", "<h1>PAGE-REPORT-ONE</h1>");
  dir.Write("site/three.report.html", "<h1>PAGE-REPORT-THREE</h1>");
  config::Config cfg;
  cfg.ChromeBin = chromium;
  cfg.ReportDir = site;
  cfg.Domain = "example.org";
  cfg.AuditDate = "2025-01-12 14:03";
  cfg.LHVersion = "12.8.2";
  audit::SiteAuditData data;
  data.ZAP.Alerts = {{"High", "Cross Site Scripting", 1}};
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = cfg,
                           .Pages = {Page("one"), Page("two"), Page("three")},
                           .Site = data,
                           .Avg = {77, 61, 30, 100},
                           .Method = "spider"}));
  EXPECT_NE(out.Text().find("[OK]   report.pdf now includes all page reports"), std::string::npos)
      << out.Text();

  const std::string pdf = site + "/report.pdf";
  const int pages = PdfPages(pdf);
  ASSERT_GE(pages, 3);
  int reportPages = 0;
  for (int p = 1; p <= pages; ++p) {
    if (PdfPageText(pdf, p).find("Generated by korvane-web-audit") != std::string::npos) {
      ++reportPages;
    }
  }
  // The footer is on every sheet of the report page and on none of the page reports.
  EXPECT_EQ(pages, reportPages + 2);
  EXPECT_NE(PdfPageText(pdf, 1).find("OVERALL AVERAGES — 3 PAGE(S) AUDITED"), std::string::npos);
  EXPECT_NE(PdfPageText(pdf, pages - 1).find("PAGE-REPORT-ONE"), std::string::npos);
  EXPECT_NE(PdfPageText(pdf, pages).find("PAGE-REPORT-THREE"), std::string::npos);
  EXPECT_FALSE(platform::Exists(site + "/one.report.pdf"));
  EXPECT_FALSE(platform::Exists(site + "/three.report.pdf"));
  EXPECT_FALSE(platform::Exists(site + "/report_merged.pdf"));
  for (const auto& f : platform::WalkFiles(dir.Path() + "/tmp")) {
    EXPECT_EQ(f.find("web_audit_pdf_"), std::string::npos) << f;
  }
}

TEST(GeneratePDFFlows, EachMeasuredStepsReportFollowsThePagesReportsAndMissingOnesAreSkipped) {
  FakeRun run;
  run.Report("a");
  // The search flow's step 2 wrote no report; the checkout's step 3 failed, whatever its file.
  for (const char* stem : {"flow_search.step1", "flow_search.step3", "flow_checkout.step1",
                           "flow_checkout.step2", "flow_checkout.step3", "flow_checkout.step4"}) {
    run.Report(stem);
  }
  run.Report("flow_search.flow");  // the flow report itself shows only its summary: not taken
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg,
                           .Pages = {Page("a")},
                           .Flows = {testing::MeasuredFlow(), testing::FailingFlow()},
                           .Method = "sitemap"}));
  const std::string pdfFile = run.reportDir + "/report.pdf";
  EXPECT_EQ(Lines(out.Text()), (std::vector<std::string>{
                                   "[INFO] Generating PDF report...",
                                   "[OK]   PDF generated: " + pdfFile,
                                   "[OK]   report.pdf now includes all page reports",
                               }));
  auto unite = Calls(Slurp(run.uniteLog));
  ASSERT_EQ(unite.size(), 1u);
  EXPECT_EQ(unite[0], (std::vector<std::string>{pdfFile, run.reportDir + "/a.report.pdf",
                                                run.reportDir + "/flow_search.step1.report.pdf",
                                                run.reportDir + "/flow_search.step3.report.pdf",
                                                run.reportDir + "/flow_checkout.step1.report.pdf",
                                                run.reportDir + "/flow_checkout.step2.report.pdf",
                                                run.reportDir + "/report_merged.pdf"}));
  // Printed with the run's printer (Chrome's print of an HTML file), then merged and removed.
  auto chrome = Calls(Slurp(run.chromeLog));
  ASSERT_EQ(chrome.size(), 6u);
  EXPECT_EQ(chrome[2].back(), "file://" + run.reportDir + "/flow_search.step1.report.html");
  for (const char* stem :
       {"flow_search.step1", "flow_search.step3", "flow_checkout.step1", "flow_checkout.step2"}) {
    EXPECT_FALSE(platform::Exists(run.reportDir + "/" + stem + ".report.pdf")) << stem;
  }
}

TEST(GeneratePDFFlows, TwoDevicesAppendEachReplaysStepsInTheRunsOrderAndEarlyPrintsAreKept) {
  FakeRun run;
  run.cfg.Preset = "desktop,mobile";
  for (const char* device : {"mobile", "desktop"}) {
    for (const char* step : {".step1", ".step2", ".step3"}) {
      run.Report(std::string("flow_search.") + device + step);
    }
  }
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  // Replayed desktop first, as the run's order says; printed during the run, once.
  const audit::FlowResult flow =
      testing::MeasuredFlow({config::Device::Desktop, config::Device::Mobile});
  PageReportPDFs printed(run.cfg);
  printed.PrintFlow(flow);
  EXPECT_EQ(printed.PrintedFlow(flow).size(), 6u);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg, .Flows = {flow}, .Method = "sitemap"}, printed));
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 7u);  // six steps, then the report page
  auto unite = Calls(Slurp(run.uniteLog));
  ASSERT_EQ(unite.size(), 1u);
  std::vector<std::string> want{run.reportDir + "/report.pdf"};
  for (const char* device : {"desktop", "mobile"}) {
    for (const char* step : {".step1", ".step2", ".step3"}) {
      want.push_back(run.reportDir + "/flow_search." + device + step + ".report.pdf");
    }
  }
  want.push_back(run.reportDir + "/report_merged.pdf");
  EXPECT_EQ(unite[0], want);
}

TEST(GeneratePDFFlows, AHostileTitleAndReasonAreEscaped) {
  ScratchDir dir;
  audit::FlowResult flow = testing::FailingFlow();
  flow.Recording.Title = "<img src=x onerror=alert(1)>";
  flow.Runs[0].Reason = "<script>alert(2)</script>";
  const std::string printed = PrintedPage(dir, {.Flows = {flow}, .Method = "sitemap"});
  EXPECT_EQ(printed.find("<img src=x"), std::string::npos);
  EXPECT_EQ(printed.find("<script>alert"), std::string::npos);
  EXPECT_NE(printed.find("&lt;img src=x onerror=alert(1)&gt;<span class=\"flow-file\">"),
            std::string::npos);
  EXPECT_NE(printed.find("(click): &lt;script&gt;alert(2)&lt;/script&gt;</p>"), std::string::npos);
}

TEST(GeneratePDFFlows, AnInterruptedRunTakesNoStepReport) {
  FakeRun run;
  run.Report("flow_search.step1");
  ScopedEnv path("PATH", run.bin.Path() + ":" + std::getenv("PATH"));
  ScopedEnv tmp("TMPDIR", run.tmp);
  console::Capture out;
  ASSERT_TRUE(GeneratePDF({.Cfg = run.cfg,
                           .Flows = {testing::MeasuredFlow()},
                           .Method = "sitemap",
                           .Interrupted = true}));
  EXPECT_EQ(Calls(Slurp(run.chromeLog)).size(), 1u);
  EXPECT_FALSE(platform::Exists(run.uniteLog));
}

TEST(GeneratePDFFlows, TheSectionShowsEachStepsValuesAndAFailedStepNoScore) {
  ScratchDir dir;
  SiteReport report{.Pages = {Page("a")},
                    .Flows = {testing::MeasuredFlow(), testing::FailingFlow()},
                    .Method = "sitemap"};
  report.Cfg.Categories = "performance,seo,accessibility,best-practices";
  const std::string printed = PrintedPage(dir, report);
  const size_t checks = printed.find("Quality Issues"), flows = printed.find("User flows"),
               security = printed.find("Security &amp; Crawler");
  ASSERT_NE(flows, std::string::npos) << printed;
  EXPECT_LT(checks, flows);
  EXPECT_LT(flows, security);
  const std::string section = printed.substr(flows, security - flows);
  EXPECT_EQ(testing::CountOf(section, "<table class=\"data\">"), 2u);
  EXPECT_NE(section.find("Search the shop<span class=\"flow-file\">search.json</span>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("Lighthouse flow report: <code>flow_search.flow.report.html</code>"),
            std::string::npos);
  EXPECT_NE(section.find("<p class=\"flow-note failed\">The replay failed at Recorder step 4 "
                         "(click): No element matches selector #buy</p>"),
            std::string::npos);
  // The rows of the checkout's failed and unrun steps: no pill, no chip, no check passed.
  const size_t failed = section.find("<td class=\"left state failed\">");
  ASSERT_NE(failed, std::string::npos);
  const std::string rest = section.substr(section.rfind("<tr", failed));
  const std::string tail = rest.substr(0, rest.find("</tbody>"));
  EXPECT_EQ(testing::CountOf(tail, "<tr"), 3u) << tail;
  EXPECT_EQ(tail.find("pill"), std::string::npos) << tail;
  EXPECT_EQ(tail.find("chip"), std::string::npos) << tail;
  EXPECT_EQ(tail.find("None"), std::string::npos) << tail;
  EXPECT_EQ(testing::CountOf(tail, "not run (the replay stopped at Recorder step 4)"), 2u);
  // The search flow's timespan: no performance score, so the N/A pill; its INP.
  EXPECT_NE(section.find("<span class='pill na'>N/A</span>"), std::string::npos);
  EXPECT_NE(section.find("<span class=\"cwv-val\">180\u00a0ms</span>"), std::string::npos);
}

}  // namespace
}  // namespace kwa::report
