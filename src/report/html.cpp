#include "report/html.h"

#include <string>
#include <string_view>

#include "platform/files.h"
#include "report/changes_markdown.h"
#include "report/dashboard_values.h"
#include "report/findings_values.h"
#include "report/page_funcs.h"
#include "report/page_template.h"
#include "report/rules.h"

namespace kwa::report {
namespace templates {
extern const std::string_view index_page;
}  // namespace templates

namespace {

tpl::FuncMap indexFuncs() {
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
  };
}

}  // namespace

Status GenerateHTML(const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  const std::string outPath = platform::JoinPath({cfg.ReportDir, "index.html"});
  auto page = tpl::PageTemplate::Parse("html", templates::index_page, indexFuncs());
  if (!page) return std::unexpected(page.error());

  const compare::Comparison* changes = report.Changes ? &*report.Changes : nullptr;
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
      .Set("Results", DashboardPages(report.Pages, changes))
      .Set("Cards", AverageCards(report.Avg, changes))
      .Set("Changes", changes ? ChangesValue(*changes) : tpl::Value())
      .Set("NoComparableRun",
           report.NoComparableBaseline && !changes ? std::string(kNoComparableRun) : std::string())
      .Set("SiteData", SiteValue(report.Site))
      .Set("Budget", report.Budget ? BudgetValue(*report.Budget) : tpl::Value())
      .Set("FixFirst", FixFirstValue(report, report.Findings.Groups.size()));

  // The page is put together in memory and written in one go; after a template error the
  // file still gets what was produced up to it, so the user sees how far it came.
  std::string html;
  auto run = page->Render(tpl::Value(std::move(data)), html);
  if (auto w = platform::WriteFile(outPath, html, 0666); !w) return w;
  return run;
}

}  // namespace kwa::report
