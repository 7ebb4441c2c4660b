#include "report/results_json.h"

#include <charconv>
#include <cmath>

#include "budget/outcome.h"
#include "platform/files.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using nlohmann::json;

json OrNull(const std::optional<double>& v) {
  return v ? json(*v) : json(nullptr);
}
json OrNull(const std::optional<int64_t>& v) {
  return v ? json(*v) : json(nullptr);
}

/// A whole number written as text by the crawl ("200", "412"), or null ("N/A", "", "12a").
json WholeNumber(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return nullptr;
  return v;
}

/// "Indexable" → true, "Non-Indexable…" → false, anything else (N/A) → null.
json Indexable(const std::string& text) {
  std::string t = LowerForWords(text);
  if (t.starts_with("indexable")) return true;
  if (t.starts_with("non-indexable") || t.starts_with("noindex")) return false;
  return nullptr;
}

json Scores(const audit::CategoryScores& s) {
  return {{"performance", OrNull(s.Performance)},
          {"seo", OrNull(s.SEO)},
          {"accessibility", OrNull(s.Accessibility)},
          {"best-practices", OrNull(s.BestPractices)}};
}

audit::CategoryScores ShownScores(const audit::AuditResult& r) {
  return {audit::ShownScore(r.Performance), audit::ShownScore(r.SEO),
          audit::ShownScore(r.Accessibility), audit::ShownScore(r.BestPractices)};
}

/// Per category the lowest and highest score over the runs (null where no run scored).
json Spread(const std::vector<audit::CategoryScores>& runs) {
  json out = json::object();
  const std::pair<const char*, std::optional<int64_t> audit::CategoryScores::*> keys[] = {
      {"performance", &audit::CategoryScores::Performance},
      {"seo", &audit::CategoryScores::SEO},
      {"accessibility", &audit::CategoryScores::Accessibility},
      {"best-practices", &audit::CategoryScores::BestPractices},
  };
  for (const auto& [name, member] : keys) {
    std::optional<int64_t> lo, hi;
    for (const auto& run : runs) {
      const auto& v = run.*member;
      if (!v) continue;
      lo = lo ? std::min(*lo, *v) : *v;
      hi = hi ? std::max(*hi, *v) : *v;
    }
    out[name] = lo ? json{{"min", *lo}, {"max", *hi}} : json(nullptr);
  }
  return out;
}

/// The state of a per-page tool and, for one that did not run, why.
json ToolState(const audit::ToolRun& run) {
  json out = {{"state", audit::ToolStateName(run.State)}};
  if (!run.ran()) out["reason"] = run.Reason;
  return out;
}

json Page(const audit::AuditResult& r) {
  json opportunities = json::array();
  for (const auto& o : r.Opportunities) {
    opportunities.push_back({{"id", o.ID}, {"title", o.Title}, {"displayValue", o.Value}});
  }
  json failing = json::array();
  for (const auto& a : r.FailingAudits) failing.push_back({{"id", a.ID}, {"title", a.Title}});

  json axe = ToolState(r.AxeRun);
  json violations = json::array();
  for (const auto& v : r.AxeViolations) {
    violations.push_back({{"id", v.ID},
                          {"impact", v.Impact.empty() ? json(nullptr) : json(v.Impact)},
                          {"description", v.Description},
                          {"nodes", v.Nodes}});
  }
  axe["violations"] = std::move(violations);

  json pa11y = ToolState(r.Pa11yRun);
  json issues = json::array();
  for (const auto& i : r.Pa11yIssues) {
    issues.push_back({{"code", i.Code}, {"type", i.Type}, {"message", i.Message}});
  }
  pa11y["issues"] = std::move(issues);

  json sitespeed = ToolState(r.SitespeedRun);
  if (r.SitespeedRun.ran()) {
    auto millis = [](const std::string& text) -> json {
      // The runner keeps "%.0f ms"; the number is what was measured.
      if (!text.ends_with(" ms")) return nullptr;
      return WholeNumber(text.substr(0, text.size() - 3));
    };
    sitespeed["ttfb"] = millis(r.Sitespeed.TTFB);
    sitespeed["fullyLoaded"] = millis(r.Sitespeed.FullyLoaded);
    sitespeed["speedIndex"] = millis(r.Sitespeed.SpeedIndex);
    sitespeed["coachScore"] =
        ShownCoachScore(r.Sitespeed) >= 0 ? json(ShownCoachScore(r.Sitespeed)) : json(nullptr);
  }

  const auto& m = r.Metrics;
  json page = {
      {"url", r.URL},
      {"status", WholeNumber(r.StatusCode)},
      {"indexable", Indexable(r.Indexability)},
      {"words", WholeNumber(r.WordCount)},
      {"titleLength", WholeNumber(r.TitleLength)},
      {"audited", r.Audited},
      {"redirectedToLogin", r.RedirectedToLogin},
      {"scores", Scores(ShownScores(r))},
      {"metrics",
       {{"lcp", OrNull(m.LCP)},
        {"fcp", OrNull(m.FCP)},
        {"tbt", OrNull(m.TBT)},
        {"cls", OrNull(m.CLS)},
        {"speedIndex", OrNull(m.SpeedIndex)},
        {"tti", OrNull(m.TTI)},
        {"pageWeight", OrNull(m.PageWeight)}}},
      {"opportunities", std::move(opportunities)},
      {"failingChecks", std::move(failing)},
      {"axe", std::move(axe)},
      {"pa11y", std::move(pa11y)},
      {"sitespeed", std::move(sitespeed)},
      {"reports", r.Audited ? json{{"html", r.SafeName + ".report.html"},
                                   {"json", r.SafeName + ".report.json"}}
                            : json{{"html", nullptr}, {"json", nullptr}}},
  };
  if (!r.Runs.empty()) {
    json runs = json::array();
    for (const auto& run : r.Runs) runs.push_back(Scores(run));
    page["runs"] = std::move(runs);
    page["spread"] = Spread(r.Runs);
  }
  return page;
}

/// ran / skipped / failed of a background scan from its one error text: the pipeline writes
/// "skipped (--skip)" for a scan the user left out and the cause for one that failed.
const char* ScanState(const std::string& error) {
  if (error.empty()) return "ran";
  return error.starts_with("skipped") ? "skipped" : "failed";
}

json Security(const audit::SiteAuditData& site) {
  const auto& obs = site.Observatory;
  json observatory;
  if (!obs.Error.empty()) {
    observatory = {{"state", "failed"}, {"reason", obs.Error}};
  } else if (obs.Grade.empty()) {
    observatory = {{"state", "skipped"}, {"reason", "--skip"}};
  } else {
    observatory = {{"state", "ran"}};
  }
  observatory["grade"] =
      obs.Grade.empty() || obs.Grade == audit::kNA ? json(nullptr) : json(obs.Grade);
  observatory["score"] = WholeNumber(obs.Score);

  json zap = {{"state", ScanState(site.ZAP.Error)}};
  if (!site.ZAP.Error.empty()) zap["reason"] = site.ZAP.Error;
  json alerts = json::array();
  for (const auto& a : site.ZAP.Alerts) {
    alerts.push_back({{"name", a.Name}, {"risk", a.Risk}, {"count", a.Count}});
  }
  zap["alerts"] = std::move(alerts);

  const auto& so = site.SiteOne;
  json siteone = {{"state", ScanState(so.Error)}};
  if (!so.Error.empty()) {
    siteone["reason"] = so.Error;
    siteone["totalUrls"] = siteone["brokenLinks"] = siteone["redirects"] = nullptr;
  } else {
    siteone["totalUrls"] = so.TotalURLs;
    siteone["brokenLinks"] = so.BrokenLinks;
    siteone["redirects"] = so.Redirects;
  }
  json issues = json::array();
  for (const auto& i : so.Issues) {
    issues.push_back({{"url", i.URL}, {"severity", i.Severity}, {"message", i.Message}});
  }
  siteone["issues"] = std::move(issues);
  return {{"observatory", std::move(observatory)},
          {"zap", std::move(zap)},
          {"siteone", std::move(siteone)}};
}

json Average(int64_t v) {
  return v < 0 ? json(nullptr) : json(v);
}

json SplitList(const std::string& commaSeparated) {
  json out = json::array();
  size_t start = 0;
  while (start <= commaSeparated.size()) {
    size_t comma = commaSeparated.find(',', start);
    if (comma == std::string::npos) comma = commaSeparated.size();
    std::string item = commaSeparated.substr(start, comma - start);
    if (!item.empty()) out.push_back(std::move(item));
    start = comma + 1;
  }
  return out;
}

}  // namespace

json ResultsDocument(const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  json pages = json::array();
  for (const auto& r : report.Pages) pages.push_back(Page(r));
  json doc = {
      {"schemaVersion", kResultsSchemaVersion},
      {"site",
       {{"baseURL", cfg.BaseURL},
        {"domain", cfg.Domain},
        {"date", cfg.AuditDateISO},
        {"discovery", report.Method},
        {"lighthouseVersion", std::string(ShownVersion(cfg.LHVersion))},
        {"categories", SplitList(cfg.Categories)},
        {"preset", cfg.Preset},
        {"runs", cfg.Runs},
        {"interrupted", report.Interrupted},
        {"plannedPages", report.Interrupted ? report.PlannedPages : report.Pages.size()}}},
      {"pages", std::move(pages)},
      {"averages",
       {{"performance", Average(report.Avg.Performance)},
        {"seo", Average(report.Avg.SEO)},
        {"accessibility", Average(report.Avg.Accessibility)},
        {"best-practices", Average(report.Avg.BestPractices)}}},
      {"security", Security(report.Site)},
      {"budget", report.Budget ? budget::BudgetJson(*report.Budget) : json(nullptr)},
  };
  return doc;
}

Status GenerateResultsJSON(const SiteReport& report) {
  // Invalid UTF-8 from a page or a tool is replaced rather than failing the whole file.
  std::string text = ResultsDocument(report).dump(2, ' ', false, json::error_handler_t::replace);
  text += '\n';
  return platform::WriteFileAtomic(platform::JoinPath({report.Cfg.ReportDir, "results.json"}), text,
                                   0644);
}

}  // namespace kwa::report
