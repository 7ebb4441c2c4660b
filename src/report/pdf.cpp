#include "report/pdf.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "audit/browser_setup.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "report/changes_markdown.h"
#include "report/dashboard_values.h"
#include "report/device_values.h"
#include "report/devices.h"
#include "report/findings_text.h"
#include "report/findings_values.h"
#include "report/flows_text.h"
#include "report/flows_values.h"
#include "report/page_funcs.h"
#include "report/page_template.h"
#include "report/pdf_internal.h"
#include "report/rules.h"

namespace kwa::report {
namespace templates {
extern const std::string_view pdf_page;
}  // namespace templates

namespace {

constexpr int kReportBudgetMs = 5000;
constexpr int kPageReportBudgetMs = 8000;

tpl::FuncMap reportFuncs() {
  return {
      {"pdfClass", funcs::PdfClass},
      {"pill", funcs::Pill},
      {"boolClass", funcs::BoolClass},
      {"formatIndexClass", funcs::FormatIndexClass},
      {"obsText", funcs::ObsText},
      {"coachText", funcs::IntText},
      {"toolCell", funcs::ToolCell},
      {"zapAlertCount", funcs::ZapAlertCount},
      {"riskClass", funcs::RiskClass},
      {"formatScore", funcs::IntText},
      {"mod", funcs::Mod},
      {"stripProto", funcs::StripProto},
  };
}

/// The logo goes into the image source unchanged only when it is the image data URI the logo
/// loader makes; any other text is an ordinary address and meets the scheme filter.
tpl::Value logoValue(const std::string& logo) {
  if (auto trusted = TrustedURL::ImageDataURI(logo)) return tpl::Value(std::move(*trusted));
  return tpl::Value(logo);
}

/// The pages as the PDF reads them: each page's record, with its run on every device (Devs)
/// when the run measured several.
tpl::Value pdfResults(const std::vector<audit::AuditResult>& pages,
                      const std::vector<config::Device>& devices) {
  if (devices.size() < 2) return ResultsValue(pages);
  tpl::List out;
  out.reserve(pages.size());
  for (const auto& r : pages) {
    tpl::Record rec = *ResultValue(r).get<tpl::Record>();
    rec.Set("Devs", DeviceRunsValue(r, devices));
    out.emplace_back(std::move(rec));
  }
  return out;
}

/// The averages of each device: Name, AvgPerf, AvgSEO, AvgAcc and AvgBP.
tpl::Value deviceAverages(const SiteReport& report, const std::vector<config::Device>& devices) {
  tpl::List out;
  for (size_t i = 0; i < devices.size(); ++i) {
    const Averages avg = AveragesOnDevice(report, devices, i);
    out.emplace_back(tpl::Record()
                         .Set("Name", config::DeviceName(devices[i]))
                         .Set("AvgPerf", avg.Performance)
                         .Set("AvgSEO", avg.SEO)
                         .Set("AvgAcc", avg.Accessibility)
                         .Set("AvgBP", avg.BestPractices));
  }
  return out;
}

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write: " + platform::ErrnoText(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

namespace detail {

std::string FileAddress(const std::string& path) {
  // A path is a valid file address as it is, except for the three characters that would start
  // an escape, a query or a fragment, and bytes that are no text: control characters and
  // bytes above 0x7F (a folder name need not be UTF-8, and the address travels inside JSON,
  // which holds only UTF-8). Those are percent-encoded; the browser decodes them back into
  // the same bytes of the path.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || c == '#' || c == '?' || u < 0x20 || u >= 0x7f) {
      address += '%';
      address += kHex[u >> 4];
      address += kHex[u & 15];
    } else {
      address += c;
    }
  }
  return address;
}

std::vector<std::string> ChromeArgs(const std::string& output, const std::string& input,
                                    int budgetMs) {
  return {
      "--headless",
      "--disable-gpu",
      "--no-sandbox",
      "--print-to-pdf=" + output,
      "--print-to-pdf-no-header",
      "--no-pdf-header-footer",
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=" + std::to_string(budgetMs),
      FileAddress(input),
  };
}

Status PrintToPDF(const std::string& chromeBin, const std::string& input, const std::string& output,
                  int budgetMs, std::chrono::milliseconds watchdog) {
  platform::RunOptions opts;
  opts.Timeout = watchdog;
  // The reports of an interrupted run are still written; a second interrupt ends this at once.
  opts.StopOnInterrupt = false;
  // Chromium leaves profile folders in the temporary directory; they go with this one.
  audit::ToolTemp temp = audit::MakeToolTemp("web_audit_chrome_");
  opts.Env = temp.Env();
  // Chrome ends with status 0 even when it could not open the page and printed nothing: only
  // a file it wrote now counts, so an older one is removed first.
  std::remove(output.c_str());
  auto run = platform::Run(chromeBin, ChromeArgs(output, input, budgetMs), opts);
  if (run && run->TimedOut) {
    return Fail("no result after " + std::to_string(watchdog.count() / 1000) +
                "s, Chrome was stopped");
  }
  if (!run || !run->Ok()) return Fail(platform::RunFailure(run));
  if (std::error_code ec; std::filesystem::file_size(output, ec) == 0 || ec) {
    return Fail("Chrome wrote no PDF (could it open " + input + "?)");
  }
  return {};
}

}  // namespace detail

PageReportPDFs::PageReportPDFs(const config::Config& cfg)
    : chrome_(cfg.ChromeBin), reportDir_(cfg.ReportDir), printer_(cfg.ChromeBin) {}

void PageReportPDFs::printStem(const std::string& stem) {
  if (done_.contains(stem)) return;
  std::string& pdf = done_[stem];
  const std::string reportHTML = platform::JoinPath({reportDir_, stem + ".report.html"});
  if (!platform::Exists(reportHTML)) return;
  const std::string reportPDF = platform::JoinPath({reportDir_, stem + ".report.pdf"});
  if (auto p = printer_.Print(reportHTML, reportPDF, kPageReportBudgetMs, detail::kChromeWatchdog);
      !p) {
    console::Warn("Could not generate PDF for " + stem + ": " + p.error().Message);
    return;
  }
  pdf = reportPDF;
}

void PageReportPDFs::Print(const audit::AuditResult& page) {
  if (chrome_.empty()) return;
  for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
    printStem(audit::ReportStem(page, *run));
  }
}

namespace {

/// The stems of the flow's measured steps' reports, each replay in turn.
std::vector<std::string> flowStepStems(const audit::FlowResult& flow) {
  std::vector<std::string> out;
  for (const audit::FlowRun& run : flow.Runs) {
    for (size_t i = 0; i < run.Steps.size(); ++i) {
      if (run.Steps[i].State != audit::FlowStepState::Measured) continue;
      if (std::string stem = FlowStepStem(run, i + 1); !stem.empty())
        out.push_back(std::move(stem));
    }
  }
  return out;
}

}  // namespace

void PageReportPDFs::PrintFlow(const audit::FlowResult& flow) {
  if (chrome_.empty()) return;
  for (const std::string& stem : flowStepStems(flow)) printStem(stem);
}

std::vector<std::string> PageReportPDFs::PrintedFlow(const audit::FlowResult& flow) const {
  std::vector<std::string> out;
  for (const std::string& stem : flowStepStems(flow)) {
    auto it = done_.find(stem);
    if (it != done_.end() && !it->second.empty()) out.push_back(it->second);
  }
  return out;
}

std::vector<std::string> PageReportPDFs::Printed(const audit::AuditResult& page) const {
  std::vector<std::string> out;
  for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
    auto it = done_.find(audit::ReportStem(page, *run));
    if (it != done_.end() && !it->second.empty()) out.push_back(it->second);
  }
  return out;
}

void PageReportPDFs::Discard() {
  for (auto& [name, pdf] : done_) {
    if (!pdf.empty()) std::remove(pdf.c_str());
    pdf.clear();
  }
}

Status GeneratePDF(const SiteReport& report) {
  PageReportPDFs pages(report.Cfg);
  return GeneratePDF(report, pages);
}

Status GeneratePDF(const SiteReport& report, PageReportPDFs& pages) {
  const config::Config& cfg = report.Cfg;
  const auto& results = report.Pages;
  if (cfg.ChromeBin.empty()) {
    console::Warn("Chrome not found — skipping PDF generation.");
    return {};
  }
  auto page = tpl::PageTemplate::Parse("pdf", templates::pdf_page, reportFuncs());
  if (!page) return std::unexpected(page.error());

  // Created exclusively under a fresh unpredictable name and removed by its destructor on
  // every way out of this function.
  auto htmlTmp = platform::TempFile::Create("web_audit_pdf_", ".html");
  if (!htmlTmp) return std::unexpected(htmlTmp.error());

  const auto devices = ShownDevices(report);
  tpl::Record data;
  data.Set("Domain", cfg.Domain)
      .Set("AuditDate", cfg.AuditDate)
      .Set("Count", static_cast<int64_t>(results.size()))
      .Set("Interrupted", InterruptedText(report))
      .Set("Method", report.Method)
      .Set("LHVersion", std::string(ShownVersion(cfg.LHVersion)))
      .Set("LogoURI", logoValue(cfg.LogoBase64))
      .Set("Preset", cfg.Preset)
      .Set("Runs", cfg.Runs)
      .Set("MultipleRuns", cfg.Runs > 1)
      .Set("Results", pdfResults(results, devices))
      .Set("SiteData", SiteValue(report.Site))
      .Set("AvgPerf", report.Avg.Performance)
      .Set("AvgSEO", report.Avg.SEO)
      .Set("AvgAcc", report.Avg.Accessibility)
      .Set("AvgBP", report.Avg.BestPractices)
      .Set("FixFirst", FixFirstValue(report, kTopGroups))
      .Set("Changes", report.Changes ? ChangesPdfValue(*report.Changes) : tpl::Value())
      .Set("NoComparableRun", report.NoComparableBaseline && !report.Changes
                                  ? std::string(kNoComparableRun)
                                  : std::string())
      // With several devices: the averages per device and their gaps, and a device column.
      .Set("MultiDevice", devices.size() > 1)
      .Set("FirstDevice", config::DeviceName(devices.front()))
      .Set("DeviceAvgs", deviceAverages(report, devices))
      .Set("GapLabel", GapLabel(devices))
      .Set("AverageGaps", AverageGaps(report, devices))
      .Set("Flows", FlowsValue(report))
      .Set("FlowsIntro", kFlowsIntro);
  std::string html;
  if (auto run = page->Render(tpl::Value(std::move(data)), html); !run) return run;
  if (auto w = writeAll(htmlTmp->FD(), html); !w) return w;
  htmlTmp->Close();

  const std::string pdfFile = platform::JoinPath({cfg.ReportDir, "report.pdf"});
  console::Info("Generating PDF report...");
  if (auto p =
          pages.Printer().Print(htmlTmp->Path(), pdfFile, kReportBudgetMs, detail::kChromeWatchdog);
      !p) {
    console::Warn("Chrome failed to generate PDF: " + p.error().Message);
    pages.Discard();  // without the report page there is no document to add them to
    return {};
  }
  console::Ok("PDF generated: " + pdfFile);

  // The pages not printed yet would each take a print of their own, which for a long site
  // adds minutes: an interrupted run, or one interrupted now, goes without any of them. They
  // stay in the folder as <page>.report.html, linked from the dashboard, so nothing is lost.
  std::vector<std::string> allPDFs{pdfFile};
  // An interrupt before or during the reports' prints leaves every one of them out.
  auto stopped = [&] {
    if (!report.Interrupted && !platform::Interrupted()) return false;
    console::Info("Interrupted: page reports not added to the PDF (see the .report.html files)");
    pages.Discard();
    allPDFs.resize(1);
    return true;
  };
  bool stop = false;
  for (const auto& r : results) {
    if ((stop = stopped())) break;
    pages.Print(r);
    for (std::string& pdf : pages.Printed(r)) allPDFs.push_back(std::move(pdf));
  }
  // Each flow's measured steps after every page, the flows in the order given.
  for (const audit::FlowResult& flow : report.Flows) {
    if (stop || (stop = stopped())) break;
    pages.PrintFlow(flow);
    for (std::string& pdf : pages.PrintedFlow(flow)) allPDFs.push_back(std::move(pdf));
  }

  if (allPDFs.size() > 1) detail::MergeStep(cfg, allPDFs);
  return {};
}

}  // namespace kwa::report
