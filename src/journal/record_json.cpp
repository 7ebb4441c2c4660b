#include "journal/record_json.h"

#include <cmath>
#include <optional>

#include "audit/json_fields.h"
#include "discovery/page_facts.h"
#include "platform/json_depth.h"

namespace kwa::journal {
namespace {

// --- writing ---------------------------------------------------------------------------

/// The three kinds of score stay apart: null, a number, a text.
Json scoreJson(const audit::Score& s) {
  if (const double* d = std::get_if<double>(&s)) return *d;
  if (const std::string* t = std::get_if<std::string>(&s)) return *t;
  return nullptr;
}

Json optionalNumber(const std::optional<double>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json optionalInt(const std::optional<int64_t>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json PassedJson(const std::optional<bool>& passed) {
  if (!passed) return audit::kNA;
  return *passed ? "Yes" : "No";
}

Json ShownJson(const audit::Metric& m) {
  return m.Shown ? *m.Shown : audit::kNA;
}

Json runJson(const audit::ToolRun& run) {
  return {{"state", audit::ToolStateName(run.State)}, {"reason", run.Reason}};
}

Json findingsJson(const std::vector<audit::LighthouseFinding>& findings) {
  Json out = Json::array();
  for (const auto& f : findings) {
    Json items = Json::array();
    for (const auto& i : f.Items) {
      items.push_back({{"target", i.Target},
                       {"savings_ms", optionalNumber(i.SavingsMs)},
                       {"savings_bytes", optionalNumber(i.SavingsBytes)}});
    }
    out.push_back({{"id", f.ID},
                   {"title", f.Title},
                   {"category", f.Category},
                   {"score", f.Score},
                   {"weight", f.Weight},
                   {"replaces", f.Replaces},
                   {"savings_ms", optionalNumber(f.SavingsMs)},
                   {"savings_bytes", optionalNumber(f.SavingsBytes)},
                   {"items", std::move(items)}});
  }
  return out;
}

Json adviceJson(const std::vector<audit::CoachAdvice>& advice) {
  Json out = Json::array();
  for (const auto& a : advice) {
    out.push_back({{"id", a.ID},
                   {"title", a.Title},
                   {"score", a.Score},
                   {"offending", a.Offending},
                   {"category", a.Category}});
  }
  return out;
}

// --- reading ---------------------------------------------------------------------------

using audit::json::Member;

void Read(const Json& o, const char* key, std::string& out) {
  if (const Json* v = Member(o, key); v && v->is_string()) out = v->get<std::string>();
}

void Read(const Json& o, const char* key, int64_t& out) {
  const Json* v = Member(o, key);
  if (v == nullptr) return;
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<int64_t>();
  } else if (v->is_number_unsigned() && v->get<uint64_t>() <= INT64_MAX) {
    out = static_cast<int64_t>(v->get<uint64_t>());
  }
}

void Read(const Json& o, const char* key, bool& out) {
  if (const Json* v = Member(o, key); v && v->is_boolean()) out = v->get<bool>();
}

void Read(const Json& o, const char* key, std::optional<double>& out) {
  out.reset();
  if (const Json* v = Member(o, key); v && v->is_number()) out = v->get<double>();
}

void Read(const Json& o, const char* key, std::optional<int64_t>& out) {
  out.reset();
  int64_t n = 0;
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_number_integer()) return;
  Read(o, key, n);
  out = n;
}

void Read(const Json& o, const char* key, audit::WholeFact& out) {
  if (const Json* v = Member(o, key); v && v->is_string()) {
    out = discovery::WholeFactFromText(v->get_ref<const std::string&>());
  }
}

void Read(const Json& o, const char* key, audit::IndexFact& out) {
  if (const Json* v = Member(o, key); v && v->is_string()) {
    out = discovery::IndexFactFromText(v->get_ref<const std::string&>());
  }
}

/// "Yes" or "No"; any other text (the "N/A" of an audit without a score) is none.
void ReadPassed(const Json& o, const char* key, std::optional<bool>& out) {
  std::string text;
  Read(o, key, text);
  out.reset();
  if (text == "Yes") out = true;
  if (text == "No") out = false;
}

/// The texts of the array member `key`; other elements are passed over.
void Read(const Json& o, const char* key, std::vector<std::string>& out) {
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_array()) return;
  for (const Json& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
}

void Read(const Json& o, const char* key, double& out) {
  if (const Json* v = Member(o, key); v && v->is_number()) out = v->get<double>();
}

/// Lighthouse's wording of a measurement: none for "N/A", any other text as it is.
void ReadShown(const Json& o, const char* key, audit::Metric& out) {
  if (const Json* v = Member(o, key); v && v->is_string()) {
    const std::string& text = v->get_ref<const std::string&>();
    out.Shown = text == audit::kNA ? std::nullopt : std::optional<std::string>(text);
  }
}

void Read(const Json& o, const char* key, audit::Score& out) {
  const Json* v = Member(o, key);
  if (v == nullptr) return;  // the record's default ("N/A") stands
  if (v->is_null()) {
    out = audit::NoValue{};
  } else if (v->is_number()) {
    out = v->get<double>();
  } else if (v->is_string()) {
    out = v->get<std::string>();
  }
}

void Read(const Json& o, const char* key, audit::ToolRun& out) {
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_object()) return;
  std::string state;
  Read(*v, "state", state);
  for (auto s : {audit::ToolState::Skipped, audit::ToolState::Ran, audit::ToolState::Failed}) {
    if (state == audit::ToolStateName(s)) out.State = s;
  }
  Read(*v, "reason", out.Reason);
}

/// Calls `each` for every object in the array member `key`; other elements are passed over.
template <class F>
void eachObject(const Json& o, const char* key, F each) {
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_array()) return;
  for (const Json& e : *v) {
    if (e.is_object()) each(e);
  }
}

}  // namespace

Json FactJson(const audit::WholeFact& f) {
  if (f.AsGiven) return *f.AsGiven;
  if (f.Value) return std::to_string(*f.Value);
  return f.Missing == platform::Absence::NotRecorded ? "" : audit::kNA;
}

Json FactJson(const audit::IndexFact& f) {
  if (f.AsGiven) return *f.AsGiven;
  if (f.Value) return std::string(*f.Value ? discovery::kIndexable : discovery::kNonIndexable);
  return f.Missing == platform::Absence::NotRecorded ? "" : audit::kNA;
}

namespace {

/// One device's Lighthouse run: the members a page record has always held at its top level
/// for its only run, and now for its first device's, with the device named.
Json lighthouseJson(const audit::LighthouseRun& lh) {
  Json opportunities = Json::array();
  for (const auto& o : lh.Opportunities) {
    opportunities.push_back({{"title", o.Title}, {"value", o.Value}, {"id", o.ID}});
  }
  Json failingAudits = Json::array();
  for (const auto& a : lh.FailingAudits)
    failingAudits.push_back({{"id", a.ID}, {"title", a.Title}});
  Json runs = Json::array();
  for (const auto& c : lh.Runs) {
    runs.push_back({{"performance", optionalInt(c.Performance)},
                    {"seo", optionalInt(c.SEO)},
                    {"accessibility", optionalInt(c.Accessibility)},
                    {"best_practices", optionalInt(c.BestPractices)}});
  }
  const auto& m = lh.Metrics;
  return {
      {"device", config::DeviceName(lh.Device)},
      {"audited", lh.Audited},
      {"lighthouse_version", lh.LighthouseVersion},
      {"performance", scoreJson(lh.Performance)},
      {"seo", scoreJson(lh.SEO)},
      {"accessibility", scoreJson(lh.Accessibility)},
      {"best_practices", scoreJson(lh.BestPractices)},
      {"lcp", ShownJson(m.LCP)},
      {"cls", ShownJson(m.CLS)},
      {"fcp", ShownJson(m.FCP)},
      {"tbt", ShownJson(m.TBT)},
      {"si", ShownJson(m.SI)},
      {"tti", ShownJson(m.TTI)},
      {"page_weight", ShownJson(m.PageWeight)},
      {"opportunities", std::move(opportunities)},
      {"failing_checks", lh.FailingChecks},
      {"failing_audits", std::move(failingAudits)},
      {"lighthouse_findings", findingsJson(lh.Findings)},
      {"metrics",
       {{"lcp", optionalNumber(m.LCP.Value)},
        {"fcp", optionalNumber(m.FCP.Value)},
        {"tbt", optionalNumber(m.TBT.Value)},
        {"speed_index", optionalNumber(m.SI.Value)},
        {"tti", optionalNumber(m.TTI.Value)},
        {"cls", optionalNumber(m.CLS.Value)},
        {"page_weight", optionalNumber(m.PageWeight.Value)}}},
      {"runs", std::move(runs)},
  };
}

}  // namespace

Json PageToJson(const audit::AuditResult& r) {
  Json axe = Json::array();
  for (const auto& v : r.AxeViolations) {
    axe.push_back({{"id", v.ID},
                   {"impact", v.Impact},
                   {"description", v.Description},
                   {"nodes", v.Nodes},
                   {"help", v.Help},
                   {"targets", v.Targets}});
  }
  Json pa11y = Json::array();
  for (const auto& i : r.Pa11yIssues) {
    pa11y.push_back(
        {{"code", i.Code}, {"type", i.Type}, {"message", i.Message}, {"selector", i.Selector}});
  }
  const auto& f = r.Facts;
  Json page = {
      {"url", r.URL},
      {"safe_name", r.SafeName},
      {"final_url", r.FinalURL},
      {"redirected_to_login", r.RedirectedToLogin},
      {"status_code", FactJson(f.StatusCode)},
      {"indexability", FactJson(f.Indexability)},
      {"word_count", FactJson(f.WordCount)},
      {"title_length", FactJson(f.TitleLength)},
      {"meta_desc", PassedJson(f.MetaDesc)},
      {"has_viewport", PassedJson(f.HasViewport)},
      {"axe_run", runJson(r.AxeRun)},
      {"axe_violations", std::move(axe)},
      {"pa11y_run", runJson(r.Pa11yRun)},
      {"pa11y_issues", std::move(pa11y)},
      {"pa11y_errors", r.Pa11yErrors},
      {"sitespeed_run", runJson(r.SitespeedRun)},
      {"sitespeed",
       {{"ttfb", r.Sitespeed.TTFB},
        {"fully_loaded", r.Sitespeed.FullyLoaded},
        {"speed_index", r.Sitespeed.SpeedIndex},
        {"coach_score", r.Sitespeed.CoachScore},
        {"advice", adviceJson(r.Sitespeed.Advice)}}},
      {"observatory_grade", r.ObservatoryGrade},
      {"observatory_score", r.ObservatoryScore},
  };
  // The first device's run at the top level, where readers of earlier records find it.
  page.update(lighthouseJson(r.Lighthouse));
  Json others = Json::array();
  for (const auto& run : r.OtherDevices) others.push_back(lighthouseJson(run));
  page["other_devices"] = std::move(others);
  return page;
}

namespace {

/// One device's run from the members lighthouseJson writes. The device is read by the caller.
void readLighthouse(const Json& o, audit::LighthouseRun& lh) {
  Read(o, "audited", lh.Audited);
  Read(o, "lighthouse_version", lh.LighthouseVersion);
  Read(o, "performance", lh.Performance);
  Read(o, "seo", lh.SEO);
  Read(o, "accessibility", lh.Accessibility);
  Read(o, "best_practices", lh.BestPractices);
  ReadShown(o, "lcp", lh.Metrics.LCP);
  ReadShown(o, "cls", lh.Metrics.CLS);
  ReadShown(o, "fcp", lh.Metrics.FCP);
  ReadShown(o, "tbt", lh.Metrics.TBT);
  ReadShown(o, "si", lh.Metrics.SI);
  ReadShown(o, "tti", lh.Metrics.TTI);
  ReadShown(o, "page_weight", lh.Metrics.PageWeight);
  eachObject(o, "opportunities", [&](const Json& e) {
    audit::Opportunity op;
    Read(e, "title", op.Title);
    Read(e, "value", op.Value);
    Read(e, "id", op.ID);
    lh.Opportunities.push_back(std::move(op));
  });
  if (const Json* v = Member(o, "failing_checks"); v && v->is_array()) {
    for (const Json& e : *v) {
      if (e.is_string()) lh.FailingChecks.push_back(e.get<std::string>());
    }
  }
  eachObject(o, "failing_audits", [&](const Json& e) {
    audit::AuditRef a;
    Read(e, "id", a.ID);
    Read(e, "title", a.Title);
    lh.FailingAudits.push_back(std::move(a));
  });
  eachObject(o, "lighthouse_findings", [&](const Json& e) {
    audit::LighthouseFinding found;
    Read(e, "id", found.ID);
    Read(e, "title", found.Title);
    Read(e, "category", found.Category);
    Read(e, "score", found.Score);
    Read(e, "weight", found.Weight);
    Read(e, "replaces", found.Replaces);
    Read(e, "savings_ms", found.SavingsMs);
    Read(e, "savings_bytes", found.SavingsBytes);
    eachObject(e, "items", [&](const Json& item) {
      audit::FindingItem i;
      Read(item, "target", i.Target);
      Read(item, "savings_ms", i.SavingsMs);
      Read(item, "savings_bytes", i.SavingsBytes);
      found.Items.push_back(std::move(i));
    });
    lh.Findings.push_back(std::move(found));
  });
  if (const Json* m = Member(o, "metrics"); m && m->is_object()) {
    Read(*m, "lcp", lh.Metrics.LCP.Value);
    Read(*m, "fcp", lh.Metrics.FCP.Value);
    Read(*m, "tbt", lh.Metrics.TBT.Value);
    Read(*m, "speed_index", lh.Metrics.SI.Value);
    Read(*m, "tti", lh.Metrics.TTI.Value);
    Read(*m, "cls", lh.Metrics.CLS.Value);
    Read(*m, "page_weight", lh.Metrics.PageWeight.Value);
  }
  eachObject(o, "runs", [&](const Json& e) {
    audit::CategoryScores c;
    Read(e, "performance", c.Performance);
    Read(e, "seo", c.SEO);
    Read(e, "accessibility", c.Accessibility);
    Read(e, "best_practices", c.BestPractices);
    lh.Runs.push_back(c);
  });
}

/// The device member of a run's record; none when it is missing or names no device.
std::optional<config::Device> deviceOf(const Json& o) {
  std::string name;
  Read(o, "device", name);
  return config::DeviceNamed(name);
}

}  // namespace

Json LighthouseRunToJson(const audit::LighthouseRun& run) {
  return lighthouseJson(run);
}

audit::LighthouseRun LighthouseRunFromJson(const Json& o, config::Device fallback) {
  audit::LighthouseRun run;
  if (!o.is_object()) return run;
  readLighthouse(o, run);
  run.Device = deviceOf(o).value_or(fallback);
  return run;
}

Result<audit::AuditResult> PageFromJson(const Json& o, config::Device firstDevice) {
  if (!o.is_object()) return Fail("a page record is not a JSON object");
  audit::AuditResult r;
  audit::PageFacts& f = r.Facts;
  Read(o, "url", r.URL);
  Read(o, "safe_name", r.SafeName);
  Read(o, "final_url", r.FinalURL);
  Read(o, "redirected_to_login", r.RedirectedToLogin);
  Read(o, "status_code", f.StatusCode);
  Read(o, "indexability", f.Indexability);
  Read(o, "word_count", f.WordCount);
  Read(o, "title_length", f.TitleLength);
  ReadPassed(o, "meta_desc", f.MetaDesc);
  ReadPassed(o, "has_viewport", f.HasViewport);
  // A record written before pages were measured on several devices names no device: its one
  // run is on the run's only device.
  readLighthouse(o, r.Lighthouse);
  r.Lighthouse.Device = deviceOf(o).value_or(firstDevice);
  // A further device's run that names no device cannot be placed: it is left out, and the
  // page counts as not measured there.
  eachObject(o, "other_devices", [&](const Json& e) {
    auto device = deviceOf(e);
    if (!device) return;
    audit::LighthouseRun run;
    readLighthouse(e, run);
    run.Device = *device;
    r.OtherDevices.push_back(std::move(run));
  });
  // A record written before findings were kept has no such member (an empty list is written
  // for a page without any).
  if (Member(o, "lighthouse_findings") == nullptr) r.FindingsKept = false;
  Read(o, "axe_run", r.AxeRun);
  eachObject(o, "axe_violations", [&](const Json& e) {
    audit::AxeViolation v;
    Read(e, "id", v.ID);
    Read(e, "impact", v.Impact);
    Read(e, "description", v.Description);
    Read(e, "nodes", v.Nodes);
    Read(e, "help", v.Help);
    Read(e, "targets", v.Targets);
    r.AxeViolations.push_back(std::move(v));
  });
  Read(o, "pa11y_run", r.Pa11yRun);
  eachObject(o, "pa11y_issues", [&](const Json& e) {
    audit::Pa11yIssue i;
    Read(e, "code", i.Code);
    Read(e, "type", i.Type);
    Read(e, "message", i.Message);
    Read(e, "selector", i.Selector);
    r.Pa11yIssues.push_back(std::move(i));
  });
  Read(o, "pa11y_errors", r.Pa11yErrors);
  Read(o, "sitespeed_run", r.SitespeedRun);
  if (const Json* s = Member(o, "sitespeed"); s && s->is_object()) {
    Read(*s, "ttfb", r.Sitespeed.TTFB);
    Read(*s, "fully_loaded", r.Sitespeed.FullyLoaded);
    Read(*s, "speed_index", r.Sitespeed.SpeedIndex);
    Read(*s, "coach_score", r.Sitespeed.CoachScore);
    eachObject(*s, "advice", [&](const Json& e) {
      audit::CoachAdvice a;
      Read(e, "id", a.ID);
      Read(e, "title", a.Title);
      Read(e, "score", a.Score);
      Read(e, "offending", a.Offending);
      Read(e, "category", a.Category);
      r.Sitespeed.Advice.push_back(std::move(a));
    });
  }
  Read(o, "observatory_grade", r.ObservatoryGrade);
  Read(o, "observatory_score", r.ObservatoryScore);
  return r;
}

Json SiteToJson(const audit::SiteAuditData& site) {
  Json alerts = Json::array();
  for (const auto& a : site.ZAP.Alerts) {
    alerts.push_back({{"risk", a.Risk},
                      {"name", a.Name},
                      {"count", a.Count},
                      {"plugin_id", a.PluginID},
                      {"urls", a.URLs}});
  }
  Json issues = Json::array();
  for (const auto& i : site.SiteOne.Issues) {
    issues.push_back(
        {{"url", i.URL}, {"severity", i.Severity}, {"message", i.Message}, {"source", i.Source}});
  }
  return {{"observatory",
           {{"grade", site.Observatory.Grade},
            {"score", site.Observatory.Score},
            {"error", site.Observatory.Error}}},
          {"zap", {{"alerts", std::move(alerts)}, {"error", site.ZAP.Error}}},
          {"siteone",
           {{"total_urls", site.SiteOne.TotalURLs},
            {"broken_links", site.SiteOne.BrokenLinks},
            {"redirects", site.SiteOne.Redirects},
            {"issues", std::move(issues)},
            {"error", site.SiteOne.Error}}}};
}

Result<audit::SiteAuditData> SiteFromJson(const Json& o) {
  if (!o.is_object()) return Fail("the site checks' record is not a JSON object");
  audit::SiteAuditData site;
  if (const Json* v = Member(o, "observatory")) {
    Read(*v, "grade", site.Observatory.Grade);
    Read(*v, "score", site.Observatory.Score);
    Read(*v, "error", site.Observatory.Error);
  }
  if (const Json* v = Member(o, "zap")) {
    eachObject(*v, "alerts", [&](const Json& e) {
      audit::ZAPAlert a;
      Read(e, "risk", a.Risk);
      Read(e, "name", a.Name);
      Read(e, "count", a.Count);
      Read(e, "plugin_id", a.PluginID);
      Read(e, "urls", a.URLs);
      site.ZAP.Alerts.push_back(std::move(a));
    });
    Read(*v, "error", site.ZAP.Error);
  }
  if (const Json* v = Member(o, "siteone")) {
    Read(*v, "total_urls", site.SiteOne.TotalURLs);
    Read(*v, "broken_links", site.SiteOne.BrokenLinks);
    Read(*v, "redirects", site.SiteOne.Redirects);
    eachObject(*v, "issues", [&](const Json& e) {
      audit::SiteOneIssue i;
      Read(e, "url", i.URL);
      Read(e, "severity", i.Severity);
      Read(e, "message", i.Message);
      Read(e, "source", i.Source);
      site.SiteOne.Issues.push_back(std::move(i));
    });
    Read(*v, "error", site.SiteOne.Error);
  }
  return site;
}

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> ParseObject(std::string_view text) {
  if (platform::JsonNestsDeeperThan(text)) return Fail(platform::JsonTooDeepMessage());
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Fail("not valid JSON");
  if (!value.is_object()) return Fail("not a JSON object");
  return value;
}

}  // namespace kwa::journal
