#include "report/html.h"

#include <string>
#include <string_view>

#include "platform/files.h"
#include "report/changes_markdown.h"
#include "report/dashboard_values.h"
#include "report/device_values.h"
#include "report/devices.h"
#include "report/findings_values.h"
#include "report/flows_text.h"
#include "report/flows_values.h"
#include "report/page_funcs.h"
#include "report/page_template.h"
#include "report/rules.h"
#include "report/trend_chart.h"

namespace kwa::report {
namespace templates {
extern const std::string_view index_page;
}  // namespace templates

namespace {

/// The trend panel: RunCount (how many runs), Source (the store, as printable) and Chart; none when
/// the trend is not drawn, so the page says nothing of a trend.
tpl::Value trendValue(const Trend& t) {
  if (!t.Drawn()) return {};
  return tpl::Record()
      .Set("RunCount", static_cast<int64_t>(t.Runs.size()))
      .Set("Source", t.Source)
      .Set("Chart", TrendChart(t));
}

/// `trend` outlives the template: it is the report's own, read while the page is rendered.
tpl::FuncMap indexFuncs(const Trend& trend) {
  return {
      {"htmlClass", funcs::HtmlClass},
      {"scoreDot", funcs::ScoreDot},
      {"formatIndexClass", funcs::FormatIndexClass},
      {"obsBadge", funcs::ObsBadge},
      {"axeBadge", funcs::AxeBadge},
      {"pa11yCount", funcs::Pa11yCount},
      {"coachBadge", funcs::CoachBadge},
      {"toolCell", funcs::ToolCell},
      {"not", funcs::Not},
      // pageTrend URL: the page's trend section for its details, empty markup without one.
      {"pageTrend",
       [&trend](std::span<const tpl::Value> args) -> Result<tpl::Value> {
         const std::string* url = args.size() == 1 ? args[0].get<std::string>() : nullptr;
         if (url == nullptr) return Fail("pageTrend takes one page address");
         return tpl::Value(PageTrendChart(trend, *url));
       }},
  };
}

}  // namespace

Status GenerateHTML(const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  const std::string outPath = platform::JoinPath({cfg.ReportDir, "index.html"});
  auto page = tpl::PageTemplate::Parse("html", templates::index_page, indexFuncs(report.History));
  if (!page) return std::unexpected(page.error());

  const compare::Comparison* changes = report.Changes ? &*report.Changes : nullptr;
  const auto devices = ShownDevices(report);
  const bool several = devices.size() > 1;
  tpl::List deviceNames;
  for (config::Device d : devices) deviceNames.emplace_back(config::DeviceName(d));
  tpl::Record data;
  data.Set("Domain", cfg.Domain)
      .Set("Date", cfg.AuditDate)
      .Set("Count", static_cast<int64_t>(report.Pages.size()))
      .Set("Interrupted", InterruptedText(report))
      .Set("WithoutSession", WithoutSessionText(report))
      .Set("LHVersion", std::string(ShownVersion(cfg.LHVersion)))
      .Set("BaseURL", cfg.BaseURL)
      .Set("Preset", cfg.Preset)
      .Set("Runs", cfg.Runs)
      .Set("MultipleRuns", cfg.Runs > 1)
      .Set("Results", DashboardPages(report.Pages, changes, devices))
      .Set("Cards", AverageCards(report.Avg, changes))
      .Set("Trend", trendValue(report.History))
      .Set("Changes", changes ? ChangesValue(*changes) : tpl::Value())
      .Set("NoComparableRun",
           report.NoComparableBaseline && !changes ? std::string(kNoComparableRun) : std::string())
      .Set("SiteData", SiteValue(report.Site))
      .Set("Budget", report.Budget ? BudgetValue(*report.Budget) : tpl::Value())
      .Set("FixFirst", FixFirstValue(report, report.Findings.Groups.size()))
      // With several devices: the device switch, the averages per device and their gaps. The
      // page reads none of them with one device, so its text stays as it was.
      .Set("MultiDevice", several)
      .Set("Devices", std::move(deviceNames))
      .Set("FirstDevice", config::DeviceName(devices.front()))
      .Set("GapLabel", GapLabel(devices))
      .Set("DeviceCards", several ? DeviceCards(report, devices, changes) : tpl::Value())
      .Set("AverageGaps", AverageGaps(report, devices))
      // The user flows after the pages; an empty list, and no trace on the page, without any.
      .Set("Flows", FlowsValue(report))
      .Set("FlowsIntro", kFlowsIntro);

  // The page is put together in memory and written in one go; after a template error the
  // file still gets what was produced up to it, so the user sees how far it came.
  std::string html;
  auto run = page->Render(tpl::Value(std::move(data)), html);
  if (auto w = platform::WriteFile(outPath, html, 0666); !w) return w;
  return run;
}

}  // namespace kwa::report
