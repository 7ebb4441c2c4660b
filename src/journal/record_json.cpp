#include "journal/record_json.h"

#include <cmath>
#include <optional>

#include "audit/json_fields.h"
#include "platform/json_depth.h"

namespace kwa::journal {
namespace {

// --- writing ---------------------------------------------------------------------------

/// The three kinds of score stay apart: null, a number, a text.
Json ScoreJson(const audit::Score& s) {
  if (const double* d = std::get_if<double>(&s)) return *d;
  if (const std::string* t = std::get_if<std::string>(&s)) return *t;
  return nullptr;
}

Json Optional(const std::optional<double>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json OptionalInt(const std::optional<int64_t>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json RunJson(const audit::ToolRun& run) {
  return {{"state", audit::ToolStateName(run.State)}, {"reason", run.Reason}};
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
void EachObject(const Json& o, const char* key, F each) {
  const Json* v = Member(o, key);
  if (v == nullptr || !v->is_array()) return;
  for (const Json& e : *v) {
    if (e.is_object()) each(e);
  }
}

}  // namespace

Json PageToJson(const audit::AuditResult& r) {
  Json opportunities = Json::array();
  for (const auto& o : r.Opportunities) {
    opportunities.push_back({{"title", o.Title}, {"value", o.Value}, {"id", o.ID}});
  }
  Json failingAudits = Json::array();
  for (const auto& a : r.FailingAudits) failingAudits.push_back({{"id", a.ID}, {"title", a.Title}});
  Json runs = Json::array();
  for (const auto& c : r.Runs) {
    runs.push_back({{"performance", OptionalInt(c.Performance)},
                    {"seo", OptionalInt(c.SEO)},
                    {"accessibility", OptionalInt(c.Accessibility)},
                    {"best_practices", OptionalInt(c.BestPractices)}});
  }
  Json axe = Json::array();
  for (const auto& v : r.AxeViolations) {
    axe.push_back(
        {{"id", v.ID}, {"impact", v.Impact}, {"description", v.Description}, {"nodes", v.Nodes}});
  }
  Json pa11y = Json::array();
  for (const auto& i : r.Pa11yIssues) {
    pa11y.push_back({{"code", i.Code}, {"type", i.Type}, {"message", i.Message}});
  }
  const auto& m = r.Metrics;
  return {
      {"url", r.URL},
      {"safe_name", r.SafeName},
      {"audited", r.Audited},
      {"final_url", r.FinalURL},
      {"lighthouse_version", r.LighthouseVersion},
      {"redirected_to_login", r.RedirectedToLogin},
      {"performance", ScoreJson(r.Performance)},
      {"seo", ScoreJson(r.SEO)},
      {"accessibility", ScoreJson(r.Accessibility)},
      {"best_practices", ScoreJson(r.BestPractices)},
      {"status_code", r.StatusCode},
      {"indexability", r.Indexability},
      {"word_count", r.WordCount},
      {"title_length", r.TitleLength},
      {"lcp", r.LCP},
      {"cls", r.CLS},
      {"fcp", r.FCP},
      {"tbt", r.TBT},
      {"si", r.SI},
      {"tti", r.TTI},
      {"page_weight", r.PageWeight},
      {"meta_desc", r.MetaDesc},
      {"has_viewport", r.HasViewport},
      {"opportunities", std::move(opportunities)},
      {"failing_checks", r.FailingChecks},
      {"failing_audits", std::move(failingAudits)},
      {"metrics",
       {{"lcp", Optional(m.LCP)},
        {"fcp", Optional(m.FCP)},
        {"tbt", Optional(m.TBT)},
        {"speed_index", Optional(m.SpeedIndex)},
        {"tti", Optional(m.TTI)},
        {"cls", Optional(m.CLS)},
        {"page_weight", Optional(m.PageWeight)}}},
      {"runs", std::move(runs)},
      {"axe_run", RunJson(r.AxeRun)},
      {"axe_violations", std::move(axe)},
      {"pa11y_run", RunJson(r.Pa11yRun)},
      {"pa11y_issues", std::move(pa11y)},
      {"pa11y_errors", r.Pa11yErrors},
      {"sitespeed_run", RunJson(r.SitespeedRun)},
      {"sitespeed",
       {{"ttfb", r.Sitespeed.TTFB},
        {"fully_loaded", r.Sitespeed.FullyLoaded},
        {"speed_index", r.Sitespeed.SpeedIndex},
        {"coach_score", r.Sitespeed.CoachScore}}},
      {"observatory_grade", r.ObservatoryGrade},
      {"observatory_score", r.ObservatoryScore},
  };
}

Result<audit::AuditResult> PageFromJson(const Json& o) {
  if (!o.is_object()) return Fail("a page record is not a JSON object");
  audit::AuditResult r;
  Read(o, "url", r.URL);
  Read(o, "safe_name", r.SafeName);
  Read(o, "audited", r.Audited);
  Read(o, "final_url", r.FinalURL);
  Read(o, "lighthouse_version", r.LighthouseVersion);
  Read(o, "redirected_to_login", r.RedirectedToLogin);
  Read(o, "performance", r.Performance);
  Read(o, "seo", r.SEO);
  Read(o, "accessibility", r.Accessibility);
  Read(o, "best_practices", r.BestPractices);
  Read(o, "status_code", r.StatusCode);
  Read(o, "indexability", r.Indexability);
  Read(o, "word_count", r.WordCount);
  Read(o, "title_length", r.TitleLength);
  Read(o, "lcp", r.LCP);
  Read(o, "cls", r.CLS);
  Read(o, "fcp", r.FCP);
  Read(o, "tbt", r.TBT);
  Read(o, "si", r.SI);
  Read(o, "tti", r.TTI);
  Read(o, "page_weight", r.PageWeight);
  Read(o, "meta_desc", r.MetaDesc);
  Read(o, "has_viewport", r.HasViewport);
  EachObject(o, "opportunities", [&](const Json& e) {
    audit::Opportunity op;
    Read(e, "title", op.Title);
    Read(e, "value", op.Value);
    Read(e, "id", op.ID);
    r.Opportunities.push_back(std::move(op));
  });
  if (const Json* v = Member(o, "failing_checks"); v && v->is_array()) {
    for (const Json& e : *v) {
      if (e.is_string()) r.FailingChecks.push_back(e.get<std::string>());
    }
  }
  EachObject(o, "failing_audits", [&](const Json& e) {
    audit::AuditRef a;
    Read(e, "id", a.ID);
    Read(e, "title", a.Title);
    r.FailingAudits.push_back(std::move(a));
  });
  if (const Json* m = Member(o, "metrics"); m && m->is_object()) {
    Read(*m, "lcp", r.Metrics.LCP);
    Read(*m, "fcp", r.Metrics.FCP);
    Read(*m, "tbt", r.Metrics.TBT);
    Read(*m, "speed_index", r.Metrics.SpeedIndex);
    Read(*m, "tti", r.Metrics.TTI);
    Read(*m, "cls", r.Metrics.CLS);
    Read(*m, "page_weight", r.Metrics.PageWeight);
  }
  EachObject(o, "runs", [&](const Json& e) {
    audit::CategoryScores c;
    Read(e, "performance", c.Performance);
    Read(e, "seo", c.SEO);
    Read(e, "accessibility", c.Accessibility);
    Read(e, "best_practices", c.BestPractices);
    r.Runs.push_back(c);
  });
  Read(o, "axe_run", r.AxeRun);
  EachObject(o, "axe_violations", [&](const Json& e) {
    audit::AxeViolation v;
    Read(e, "id", v.ID);
    Read(e, "impact", v.Impact);
    Read(e, "description", v.Description);
    Read(e, "nodes", v.Nodes);
    r.AxeViolations.push_back(std::move(v));
  });
  Read(o, "pa11y_run", r.Pa11yRun);
  EachObject(o, "pa11y_issues", [&](const Json& e) {
    audit::Pa11yIssue i;
    Read(e, "code", i.Code);
    Read(e, "type", i.Type);
    Read(e, "message", i.Message);
    r.Pa11yIssues.push_back(std::move(i));
  });
  Read(o, "pa11y_errors", r.Pa11yErrors);
  Read(o, "sitespeed_run", r.SitespeedRun);
  if (const Json* s = Member(o, "sitespeed"); s && s->is_object()) {
    Read(*s, "ttfb", r.Sitespeed.TTFB);
    Read(*s, "fully_loaded", r.Sitespeed.FullyLoaded);
    Read(*s, "speed_index", r.Sitespeed.SpeedIndex);
    Read(*s, "coach_score", r.Sitespeed.CoachScore);
  }
  Read(o, "observatory_grade", r.ObservatoryGrade);
  Read(o, "observatory_score", r.ObservatoryScore);
  return r;
}

Json SiteToJson(const audit::SiteAuditData& site) {
  Json alerts = Json::array();
  for (const auto& a : site.ZAP.Alerts) {
    alerts.push_back({{"risk", a.Risk}, {"name", a.Name}, {"count", a.Count}});
  }
  Json issues = Json::array();
  for (const auto& i : site.SiteOne.Issues) {
    issues.push_back({{"url", i.URL}, {"severity", i.Severity}, {"message", i.Message}});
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
    EachObject(*v, "alerts", [&](const Json& e) {
      audit::ZAPAlert a;
      Read(e, "risk", a.Risk);
      Read(e, "name", a.Name);
      Read(e, "count", a.Count);
      site.ZAP.Alerts.push_back(std::move(a));
    });
    Read(*v, "error", site.ZAP.Error);
  }
  if (const Json* v = Member(o, "siteone")) {
    Read(*v, "total_urls", site.SiteOne.TotalURLs);
    Read(*v, "broken_links", site.SiteOne.BrokenLinks);
    Read(*v, "redirects", site.SiteOne.Redirects);
    EachObject(*v, "issues", [&](const Json& e) {
      audit::SiteOneIssue i;
      Read(e, "url", i.URL);
      Read(e, "severity", i.Severity);
      Read(e, "message", i.Message);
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
