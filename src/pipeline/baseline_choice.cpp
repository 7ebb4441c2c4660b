#include "pipeline/baseline_choice.h"

#include <filesystem>

#include "compare/baseline.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kwa::pipeline {
namespace {

std::optional<compare::Comparison> Announce(const compare::Baseline& b,
                                            const report::SiteReport& report) {
  console::Info("Baseline    : " + b.Folder + " (" + compare::ShortDate(b.Date) + ")");
  compare::Comparison c = compare::Compare(b, CurrentOf(report));
  // A run stopped early did not get to the rest of its pages: they are not gone.
  if (report.Interrupted) c.GonePages.clear();
  return c;
}

}  // namespace

compare::CurrentRun CurrentOf(const report::SiteReport& report) {
  compare::CurrentRun now;
  now.Pages = &report.Pages;
  now.Site = &report.Site;
  now.Runs = report.Cfg.Runs;
  now.Averages[0] = report.Avg.Performance;
  now.Averages[1] = report.Avg.SEO;
  now.Averages[2] = report.Avg.Accessibility;
  now.Averages[3] = report.Avg.BestPractices;
  return now;
}

std::optional<compare::Comparison> CompareWithBaseline(const report::SiteReport& report,
                                                       const BaselineChoice& choice) {
  if (choice.off) return std::nullopt;
  if (!choice.dir.empty()) {
    auto b = compare::ReadBaseline(choice.dir);
    if (!b) {
      console::Warn("Baseline ignored: " + b.error().message);
      return std::nullopt;
    }
    return Announce(*b, report);
  }
  // The report folder is <root>/<domain>_<timestamp>; its earlier siblings are the candidates.
  const std::string root = std::filesystem::path(report.Cfg.ReportDir).parent_path().string();
  for (const auto& dir : compare::EarlierRuns(root, report.Cfg.Domain, report.Cfg.Timestamp)) {
    // A run that was stopped before its reports, or that only listed pages, has no results:
    // it is passed over without a word. One whose results cannot be read is named.
    if (!platform::Exists(platform::JoinPath({dir, "results.json"}))) continue;
    auto b = compare::ReadBaseline(dir);
    if (!b) {
      console::Warn("Baseline ignored: " + b.error().message);
      continue;
    }
    return Announce(*b, report);
  }
  return std::nullopt;
}

}  // namespace kwa::pipeline
