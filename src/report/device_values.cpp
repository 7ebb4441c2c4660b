#include "report/device_values.h"

#include "report/dashboard_values.h"
#include "report/devices.h"
#include "report/display.h"
#include "report/page_funcs.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using tpl::List;
using tpl::Record;
using tpl::Value;

/// The template names of the four categories, in category order (as DashboardPages').
constexpr const char* kShort[4] = {"Perf", "SEO", "Acc", "BP"};

using Run = audit::LighthouseRun;
using Scores = audit::CategoryScores;
constexpr audit::Score Run::*kScore[4] = {&Run::Performance, &Run::SEO, &Run::Accessibility,
                                          &Run::BestPractices};
constexpr std::optional<int64_t> Scores::*kRuns[4] = {
    &Scores::Performance, &Scores::SEO, &Scores::Accessibility, &Scores::BestPractices};

/// The run to show for a device: the page's own, or an empty one (every value missing, not
/// audited) when the page was not measured on it.
const Run& shownRun(const audit::AuditResult& page, const std::vector<config::Device>& devices,
                    size_t i) {
  static const Run kNone{};
  const Run* run = RunOnDevice(page, devices, i);
  return run != nullptr ? *run : kNone;
}

std::string scoreText(const Run& run, int c) {
  return FormatScore(run.*kScore[c]) + SpreadText(run.Runs, kRuns[c]);
}

}  // namespace

std::string GapLabel(const std::vector<config::Device>& devices) {
  if (devices.size() < 2) return "";
  return std::string(config::DeviceName(devices[1])) + " \u2212 " + config::DeviceName(devices[0]);
}

Value DeviceRunsValue(const audit::AuditResult& page, const std::vector<config::Device>& devices) {
  List out;
  for (size_t i = 0; i < devices.size(); ++i) {
    const Run* measured = RunOnDevice(page, devices, i);
    const Run& run = shownRun(page, devices, i);
    const audit::PageMetrics& m = run.Metrics;
    out.emplace_back(
        Record()
            .Set("Name", config::DeviceName(devices[i]))
            .Set("Measured", measured != nullptr)
            .Set("Audited", run.Audited)
            .Set("Stem", measured != nullptr ? audit::ReportStem(page, *measured) : std::string())
            .Set("Performance", ScoreValue(run.Performance))
            .Set("SEO", ScoreValue(run.SEO))
            .Set("Accessibility", ScoreValue(run.Accessibility))
            .Set("BestPractices", ScoreValue(run.BestPractices))
            .Set("PerfStr", scoreText(run, 0))
            .Set("SEOStr", scoreText(run, 1))
            .Set("AccStr", scoreText(run, 2))
            .Set("BPStr", scoreText(run, 3))
            .Set("PerfNum", audit::ScoreForAverages(run.Performance))
            .Set("SEONum", audit::ScoreForAverages(run.SEO))
            .Set("AccNum", audit::ScoreForAverages(run.Accessibility))
            .Set("BPNum", audit::ScoreForAverages(run.BestPractices))
            .Set("LCP", MetricText(m.LCP))
            .Set("CLS", MetricText(m.CLS))
            .Set("FCP", MetricText(m.FCP))
            .Set("TBT", MetricText(m.TBT))
            .Set("SI", MetricText(m.SI))
            .Set("TTI", MetricText(m.TTI))
            .Set("PageWeight", MetricText(m.PageWeight)));
  }
  return out;
}

Value DeviceScoreCells(const audit::AuditResult& page, const std::vector<config::Device>& devices,
                       const Record& delta) {
  List cells;
  for (int c = 0; c < 4; ++c) {
    List dev;
    int64_t values[2] = {-1, -1};
    for (size_t i = 0; i < devices.size(); ++i) {
      const audit::Score& score = shownRun(page, devices, i).*kScore[c];
      if (i < 2) values[i] = audit::ShownScore(score).value_or(-1);
      // The change since the baseline stands beside the first device's value: the comparison
      // reads the page's own run. Set as none elsewhere, so the page's own Delta does not show.
      const Value* change = i == 0 ? delta.Find(kShort[c]) : nullptr;
      dev.emplace_back(Record()
                           .Set("Name", config::DeviceName(devices[i]))
                           .Set("Class", HtmlClass(score))
                           .Set("Dot", ScoreDot(score))
                           .Set("Text", scoreText(shownRun(page, devices, i), c))
                           .Set("Delta", change != nullptr ? *change : Value()));
    }
    std::optional<int64_t> gap;
    if (devices.size() >= 2) {
      gap = ScoreGap(shownRun(page, devices, 0).*kScore[c], shownRun(page, devices, 1).*kScore[c]);
    }
    cells.emplace_back(Record()
                           .Set("Key", kShort[c])
                           .Set("V0", values[0])
                           .Set("V1", values[1])
                           .Set("Gap", gap ? std::to_string(*gap) : std::string())
                           .Set("GapText", gap ? GapText(*gap) : std::string("\u2014"))
                           .Set("Dev", std::move(dev)));
  }
  return cells;
}

Record DeviceBands(const audit::AuditResult& page, const std::vector<config::Device>& devices) {
  Record out;
  for (int c = 0; c < 4; ++c) {
    std::string bands;
    for (size_t i = 0; i < devices.size(); ++i) {
      bands += (i > 0 ? " " : "") + HtmlClass(shownRun(page, devices, i).*kScore[c]);
    }
    out.Set(kShort[c], bands);
  }
  return out;
}

Value DeviceCards(const SiteReport& report, const std::vector<config::Device>& devices,
                  const compare::Comparison* changes) {
  List out;
  for (size_t i = 0; i < devices.size(); ++i) {
    out.emplace_back(Record()
                         .Set("Name", config::DeviceName(devices[i]))
                         .Set("Cards", AverageCards(AveragesOnDevice(report, devices, i),
                                                    i == 0 ? changes : nullptr)));
  }
  return out;
}

Value AverageGaps(const SiteReport& report, const std::vector<config::Device>& devices) {
  List out;
  if (devices.size() < 2) return out;
  const Averages a = AveragesOnDevice(report, devices, 0), b = AveragesOnDevice(report, devices, 1);
  const int64_t first[4] = {a.Performance, a.SEO, a.Accessibility, a.BestPractices};
  const int64_t second[4] = {b.Performance, b.SEO, b.Accessibility, b.BestPractices};
  for (compare::Category c : compare::kCategories) {
    const int i = static_cast<int>(c);
    const bool both = first[i] >= 0 && second[i] >= 0;
    out.emplace_back(Record()
                         .Set("Name", compare::CategoryName(c))
                         .Set("Text", both ? GapText(second[i] - first[i]) : "\u2014"));
  }
  return out;
}

}  // namespace kwa::report
