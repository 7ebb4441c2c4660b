#include "pipeline/rollup.h"

#include "budget/junit.h"
#include "platform/console.h"
#include "report/findings_csv.h"
#include "report/html.h"
#include "report/markdown.h"
#include "report/pdf.h"
#include "report/results_json.h"

namespace kwa::pipeline {

int64_t AverageScore(const std::vector<int64_t>& values) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int64_t v : values) {
    // Only a whole percentage counts; anything above 100 is no score, and a few such values
    // would overflow the sum.
    if (v < 0 || v > 100) continue;
    sum += v;
    ++count;
  }
  if (count == 0) return -1;
  return (sum + count / 2) / count;
}

report::Averages AveragePages(const std::vector<audit::AuditResult>& pages) {
  // With no devices named, each page's own (first device's) run.
  return AveragePages(pages, config::Device::Mobile, {});
}

report::Averages AveragePages(const std::vector<audit::AuditResult>& pages, config::Device device,
                              std::span<const config::Device> devices) {
  std::vector<int64_t> perf, seo, acc, bp;
  for (const auto& r : pages) {
    const audit::LighthouseRun* run = audit::LighthouseRunOn(r, device, devices);
    // A page that ended at the login page holds the login page's scores, not its own: it
    // was not measured, and must not lift or lower the site's averages.
    if (r.RedirectedToLogin || run == nullptr) continue;
    perf.push_back(audit::ScoreForAverages(run->Performance));
    seo.push_back(audit::ScoreForAverages(run->SEO));
    acc.push_back(audit::ScoreForAverages(run->Accessibility));
    bp.push_back(audit::ScoreForAverages(run->BestPractices));
  }
  return {AverageScore(perf), AverageScore(seo), AverageScore(acc), AverageScore(bp)};
}

void FillAverages(report::SiteReport& report) {
  report.DeviceAvg.clear();
  const auto devices = config::DevicesOf(report.Cfg);
  for (config::Device d : devices) {
    report.DeviceAvg.push_back({d, AveragePages(report.Pages, d, devices)});
  }
  report.Avg = report.DeviceAvg.front().Avg;
}

std::string RollUp(report::SiteReport& report, report::PageReportPDFs* pagePDFs) {
  FillAverages(report);
  // The writers' errors are deliberately not examined: each writer reports what it must
  // itself, and one writer's failure must not cost the user the other reports.
  std::string results;
  if (auto written = report::GenerateResultsJSON(report); written) {
    results = std::move(*written);
  } else {
    console::Warn("Could not write results.json: " + written.error().Message);
  }
  (void)report::GenerateMarkdown(report);
  (void)report::GenerateHTML(report);
  if (auto w = report::GenerateFindingsCSV(report); !w) {
    console::Warn("Could not write findings.csv: " + w.error().Message);
  }
  (void)(pagePDFs ? report::GeneratePDF(report, *pagePDFs) : report::GeneratePDF(report));
  if (report.Budget) {
    if (auto w = budget::WriteJUnit(report.Cfg.ReportDir, *report.Budget, report.Cfg.BaseURL); !w) {
      console::Warn("Could not write junit.xml: " + w.error().Message);
    }
  }
  return results;
}

}  // namespace kwa::pipeline
