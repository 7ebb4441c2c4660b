#include "report/results_json.h"

#include <charconv>
#include <cmath>

#include "budget/outcome.h"
#include "compare/comparison.h"
#include "platform/files.h"
#include "platform/json_writer.h"
#include "platform/reading.h"
#include "platform/text.h"
#include "report/findings_json.h"
#include "report/flows_json.h"
#include "report/left_out_json.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using nlohmann::json;
using platform::JsonWriter;

void orNull(JsonWriter& w, const std::optional<double>& v) {
  v ? w.Double(*v) : w.Null();
}
void orNull(JsonWriter& w, const std::optional<int64_t>& v) {
  v ? w.Int(*v) : w.Null();
}

using ScoreMember = std::optional<int64_t> audit::CategoryScores::*;
constexpr std::pair<const char*, ScoreMember> kCategoryKeys[] = {
    {"performance", &audit::CategoryScores::Performance},
    {"seo", &audit::CategoryScores::SEO},
    {"accessibility", &audit::CategoryScores::Accessibility},
    {"best-practices", &audit::CategoryScores::BestPractices},
};

void scores(JsonWriter& w, const audit::CategoryScores& s) {
  w.BeginObject();
  for (const auto& [name, member] : kCategoryKeys) orNull(w.Key(name), s.*member);
  w.EndObject();
}

/// Per category the lowest and highest score over the runs (null where no run scored).
void spread(JsonWriter& w, const std::vector<audit::CategoryScores>& runs) {
  w.BeginObject();
  for (const auto& [name, member] : kCategoryKeys) {
    w.Key(name);
    if (auto range = audit::RangeOf(runs, member)) {
      w.BeginObject().Key("min").Int(range->Min).Key("max").Int(range->Max).EndObject();
    } else {
      w.Null();
    }
  }
  w.EndObject();
}

/// Opens the object of a per-page tool with its state and, for one that did not run, why.
void toolState(JsonWriter& w, const audit::ToolRun& run) {
  w.BeginObject().Key("state").String(audit::ToolStateName(run.State));
  if (!run.HasRun()) w.Key("reason").String(run.Reason);
}

/// The runner keeps sitespeed.io's times as "%.0f ms"; the number is what was measured.
std::optional<int64_t> millis(const std::string& text) {
  if (!text.ends_with(" ms")) return std::nullopt;
  return platform::PlainWholeNumber(text.substr(0, text.size() - 3));
}

void orNull(JsonWriter& w, const std::optional<bool>& v) {
  v ? w.Bool(*v) : w.Null();
}

/// A device's Lighthouse scores, measurements, opportunities and failing checks: the page's own
/// members for its first device, an entry of its otherDevices for each further one.
void measured(JsonWriter& w, const audit::LighthouseRun& lh) {
  const auto& m = lh.Metrics;
  scores(w.Key("scores"), audit::ShownScores(lh));
  w.Key("metrics").BeginObject();
  orNull(w.Key("lcp"), m.LCP.Value);
  orNull(w.Key("fcp"), m.FCP.Value);
  orNull(w.Key("tbt"), m.TBT.Value);
  orNull(w.Key("cls"), m.CLS.Value);
  orNull(w.Key("speedIndex"), m.SI.Value);
  orNull(w.Key("tti"), m.TTI.Value);
  orNull(w.Key("pageWeight"), m.PageWeight.Value);
  w.EndObject();

  w.Key("opportunities").BeginArray();
  for (const auto& o : lh.Opportunities) {
    w.BeginObject()
        .Key("id")
        .String(o.ID)
        .Key("title")
        .String(o.Title)
        .Key("displayValue")
        .String(o.Value)
        .EndObject();
  }
  w.EndArray();
  w.Key("failingChecks").BeginArray();
  for (const auto& a : lh.FailingAudits) {
    w.BeginObject().Key("id").String(a.ID).Key("title").String(a.Title).EndObject();
  }
  w.EndArray();
}

/// The device's Lighthouse report files, named as the audit pass wrote them; null when
/// Lighthouse did not run there.
void reports(JsonWriter& w, const audit::AuditResult& r, const audit::LighthouseRun& lh) {
  w.BeginObject();
  if (lh.Audited) {
    const std::string stem = audit::ReportStem(r, lh);
    w.Key("html").String(stem + ".report.html");
    w.Key("json").String(stem + ".report.json");
  } else {
    w.Key("html").Null().Key("json").Null();
  }
  w.EndObject();
}

/// Each run's scores and their spread, with --runs above 1.
void runs(JsonWriter& w, const audit::LighthouseRun& lh) {
  if (lh.Runs.empty()) return;
  w.Key("runs").BeginArray();
  for (const auto& run : lh.Runs) scores(w, run);
  w.EndArray();
  spread(w.Key("spread"), lh.Runs);
}

void page(JsonWriter& w, const audit::AuditResult& r) {
  const audit::LighthouseRun& lh = r.Lighthouse;
  w.BeginObject();
  w.Key("url").String(r.URL);
  orNull(w.Key("status"), r.Facts.StatusCode.Value);
  orNull(w.Key("indexable"), r.Facts.Indexability.Value);
  orNull(w.Key("words"), r.Facts.WordCount.Value);
  orNull(w.Key("titleLength"), r.Facts.TitleLength.Value);
  w.Key("audited").Bool(lh.Audited);
  w.Key("redirectedToLogin").Bool(r.RedirectedToLogin);
  measured(w, lh);

  toolState(w.Key("axe"), r.AxeRun);
  w.Key("violations").BeginArray();
  for (const auto& v : r.AxeViolations) {
    w.BeginObject().Key("id").String(v.ID).Key("impact");
    v.Impact.empty() ? w.Null() : w.String(v.Impact);
    w.Key("description").String(v.Description).Key("nodes").Int(v.Nodes).EndObject();
  }
  w.EndArray().EndObject();

  toolState(w.Key("pa11y"), r.Pa11yRun);
  w.Key("issues").BeginArray();
  for (const auto& i : audit::ListedPa11yIssues(r)) {
    w.BeginObject()
        .Key("code")
        .String(i.Code)
        .Key("type")
        .String(i.Type)
        .Key("message")
        .String(i.Message)
        .EndObject();
  }
  w.EndArray().EndObject();

  toolState(w.Key("sitespeed"), r.SitespeedRun);
  if (r.SitespeedRun.HasRun()) {
    orNull(w.Key("ttfb"), millis(r.Sitespeed.TTFB));
    orNull(w.Key("fullyLoaded"), millis(r.Sitespeed.FullyLoaded));
    orNull(w.Key("speedIndex"), millis(r.Sitespeed.SpeedIndex));
    const int64_t coach = ShownCoachScore(r.Sitespeed);
    coach >= 0 ? w.Key("coachScore").Int(coach) : w.Key("coachScore").Null();
  }
  w.EndObject();

  reports(w.Key("reports"), r, lh);
  runs(w, lh);

  w.Key("otherDevices").BeginArray();
  for (const auto& other : r.OtherDevices) {
    w.BeginObject();
    w.Key("device").String(config::DeviceName(other.Device));
    w.Key("audited").Bool(other.Audited);
    measured(w, other);
    reports(w.Key("reports"), r, other);
    runs(w, other);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

/// ran / skipped / failed of a background scan from its one error text: the pipeline writes
/// "skipped (--skip)" for a scan the user left out and the cause for one that failed.
const char* scanState(const std::string& error) {
  if (error.empty()) return "ran";
  return error.starts_with("skipped") ? "skipped" : "failed";
}

void security(JsonWriter& w, const audit::SiteAuditData& site) {
  w.BeginObject();
  const auto& obs = site.Observatory;
  w.Key("observatory").BeginObject();
  if (!obs.Error.empty()) {
    w.Key("state").String("failed").Key("reason").String(obs.Error);
  } else if (obs.Grade.empty()) {
    w.Key("state").String("skipped").Key("reason").String("--skip");
  } else {
    w.Key("state").String("ran");
  }
  w.Key("grade");
  obs.Grade.empty() || obs.Grade == audit::kNA ? w.Null() : w.String(obs.Grade);
  orNull(w.Key("score"), platform::PlainWholeNumber(obs.Score));
  w.EndObject();

  w.Key("zap").BeginObject().Key("state").String(scanState(site.ZAP.Error));
  if (!site.ZAP.Error.empty()) w.Key("reason").String(site.ZAP.Error);
  w.Key("alerts").BeginArray();
  for (const auto& a : site.ZAP.Alerts) {
    w.BeginObject()
        .Key("name")
        .String(a.Name)
        .Key("risk")
        .String(a.Risk)
        .Key("count")
        .Int(a.Count)
        .EndObject();
  }
  w.EndArray().EndObject();

  const auto& so = site.SiteOne;
  w.Key("siteone").BeginObject().Key("state").String(scanState(so.Error));
  if (!so.Error.empty()) {
    w.Key("reason").String(so.Error);
    w.Key("totalUrls").Null().Key("brokenLinks").Null().Key("redirects").Null();
  } else {
    w.Key("totalUrls").Int(so.TotalURLs);
    w.Key("brokenLinks").Int(so.BrokenLinks);
    w.Key("redirects").Int(so.Redirects);
  }
  w.Key("issues").BeginArray();
  for (const auto& i : so.Issues) {
    w.BeginObject()
        .Key("url")
        .String(i.URL)
        .Key("severity")
        .String(i.Severity)
        .Key("message")
        .String(i.Message)
        .EndObject();
  }
  w.EndArray().EndObject();
  w.EndObject();
}

void average(JsonWriter& w, int64_t v) {
  v < 0 ? w.Null() : w.Int(v);
}

void averages(JsonWriter& w, const Averages& avg) {
  average(w.Key("performance"), avg.Performance);
  average(w.Key("seo"), avg.SEO);
  average(w.Key("accessibility"), avg.Accessibility);
  average(w.Key("best-practices"), avg.BestPractices);
}

/// Every device's averages in the run's order; a report whose per-device averages were not
/// filled in has the first device's alone.
void deviceAverages(JsonWriter& w, const SiteReport& report) {
  w.BeginArray();
  if (report.DeviceAvg.empty()) {
    w.BeginObject().Key("device").String(config::DeviceName(config::DevicesOf(report.Cfg)[0]));
    averages(w, report.Avg);
    w.EndObject();
  }
  for (const auto& d : report.DeviceAvg) {
    w.BeginObject().Key("device").String(config::DeviceName(d.Device));
    averages(w, d.Avg);
    w.EndObject();
  }
  w.EndArray();
}

void splitList(JsonWriter& w, const std::string& commaSeparated) {
  w.BeginArray();
  for (std::string_view part : platform::Split(commaSeparated, ',')) {
    if (!part.empty()) w.String(part);
  }
  w.EndArray();
}

/// A part of the document that another unit builds as a JSON value; small next to the pages.
void embedded(JsonWriter& w, const json& value) {
  w.Raw(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string ResultsText(const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  // Members of the document and of `site` one per line; each page, and each site-wide check,
  // on a line of its own: a big site's file stays a third smaller, and a page is one line to
  // grep or diff.
  JsonWriter w(2, 2);
  // About 2 KB a page in a typical site; one allocation saves the copies of regrowth.
  w.Reserve(4096 + report.Pages.size() * 3072);
  w.BeginObject();
  w.Key("schemaVersion").Int(kResultsSchemaVersion);
  w.Key("site").BeginObject();
  w.Key("baseURL").String(cfg.BaseURL);
  w.Key("domain").String(cfg.Domain);
  w.Key("date").String(cfg.AuditDateISO);
  w.Key("discovery").String(report.Method);
  w.Key("lighthouseVersion").String(ShownVersion(cfg.LHVersion));
  splitList(w.Key("categories"), cfg.Categories);
  w.Key("preset").String(cfg.Preset);
  w.Key("devices").BeginArray();
  for (config::Device d : config::DevicesOf(cfg)) w.String(config::DeviceName(d));
  w.EndArray();
  w.Key("runs").Int(cfg.Runs);
  w.Key("interrupted").Bool(report.Interrupted);
  w.Key("plannedPages")
      .Int(static_cast<int64_t>(report.Interrupted ? report.PlannedPages : report.Pages.size()));
  w.Key("shard").BeginObject();
  w.Key("index").Int(report.ShardIndex).Key("count").Int(report.ShardCount);
  w.EndObject();
  w.Key("pageSelection");
  report.Selection ? embedded(w, discovery::PageSelectionJson(*report.Selection)) : (void)w.Null();
  w.EndObject();

  w.Key("pages").BeginArray();
  for (const auto& r : report.Pages) page(w, r);
  w.EndArray();
  // Only a run given flows has the member: a run without them writes the file it always did.
  if (!report.Flows.empty()) {
    w.Key("flows").BeginArray();
    for (const auto& flow : report.Flows) embedded(w, FlowJson(flow));
    w.EndArray();
  }

  w.Key("averages").BeginObject();
  averages(w, report.Avg);
  w.EndObject();
  deviceAverages(w.Key("deviceAverages"), report);

  security(w.Key("security"), report.Site);
  w.Key("budget");
  report.Budget ? embedded(w, budget::BudgetJson(*report.Budget)) : (void)w.Null();
  embedded(w.Key("leftOut"), LeftOutJson(report.LeftOut));
  w.Key("pagesWithoutSession").BeginArray();
  for (const auto& url : PagesWithoutSession(report)) w.String(url);
  w.EndArray();
  w.Key("comparison");
  report.Changes ? embedded(w, compare::ComparisonJson(*report.Changes)) : (void)w.Null();
  w.Key("findings").Raw(FindingsText(report.Findings, 1));
  w.EndObject();
  std::string text = w.Take();
  text += '\n';
  return text;
}

json ResultsDocument(const SiteReport& report) {
  return json::parse(ResultsText(report));
}

Result<std::string> GenerateResultsJSON(const SiteReport& report) {
  std::string text = ResultsText(report);
  if (auto written = platform::WriteFileAtomic(
          platform::JoinPath({report.Cfg.ReportDir, "results.json"}), text, 0644);
      !written) {
    return std::unexpected(written.error());
  }
  return text;
}

}  // namespace kwa::report
