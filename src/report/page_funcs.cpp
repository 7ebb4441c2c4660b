#include "report/page_funcs.h"

#include "platform/text.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

using tpl::List;
using tpl::Record;
using tpl::Value;

/// Upper-cases a grade for comparison with "A+" ... "F". No non-ASCII character has one of
/// those letters as its upper case, so ASCII upper-casing decides the same.
std::string upperForGrades(std::string_view s) {
  return platform::AsciiUpper(s);
}

struct Band {
  Literal Class;
  Literal Background;
  Literal Color;
};
constexpr Band kPillGreen{"green", "#dcfce7", "#15803d"};
constexpr Band kPillOrange{"orange", "#ffedd5", "#c2410c"};
constexpr Band kPillRed{"red", "#fee2e2", "#b91c1c"};

Result<Value> arity(std::span<const Value> args, size_t n, const char* name) {
  if (args.size() != n) {
    return Fail(std::string(name) + " wants " + std::to_string(n) + " argument(s), got " +
                std::to_string(args.size()));
  }
  return Value();
}

Result<int64_t> intArg(std::span<const Value> args, size_t i) {
  if (const auto* v = args[i].get<int64_t>()) return *v;
  return Fail("argument " + std::to_string(i + 1) + " is a " + std::string(args[i].KindName()) +
              ", not an integer");
}

Result<std::string> textArg(std::span<const Value> args, size_t i) {
  if (const auto* v = args[i].get<std::string>()) return *v;
  return Fail("argument " + std::to_string(i + 1) + " is a " + std::string(args[i].KindName()) +
              ", not a text");
}

Result<const List*> listArg(std::span<const Value> args, size_t i) {
  if (const auto* v = args[i].get<List>()) return v;
  return Fail("argument " + std::to_string(i + 1) + " is a " + std::string(args[i].KindName()) +
              ", not a list");
}

/// Wraps a function of one integer, one text or one list as a template function.
template <class F>
Result<Value> oneInt(std::span<const Value> args, const char* name, F f) {
  if (auto a = arity(args, 1, name); !a) return a;
  auto v = intArg(args, 0);
  if (!v) return std::unexpected(v.error());
  return Value(f(*v));
}

template <class F>
Result<Value> oneText(std::span<const Value> args, const char* name, F f) {
  if (auto a = arity(args, 1, name); !a) return a;
  auto v = textArg(args, 0);
  if (!v) return std::unexpected(v.error());
  return Value(f(*v));
}

audit::Score toScore(const Value& v) {
  if (const auto* d = v.get<double>()) return audit::Score(*d);
  if (const auto* s = v.get<std::string>()) return audit::Score(*s);
  return audit::Score(audit::NoValue{});
}

}  // namespace

Markup ObsBadge(std::string_view grade) {
  if (grade.empty() || grade == "N/A") return Markup("<span class='obs-badge obs-na'>N/A</span>");
  std::string g = upperForGrades(grade);
  Literal cls = "obs-na";
  if (g == "A+") {
    cls = "obs-aplus";
  } else if (g == "A") {
    cls = "obs-a";
  } else if (g == "B") {
    cls = "obs-b";
  } else if (g == "C") {
    cls = "obs-c";
  } else if (g == "D" || g == "F") {
    cls = "obs-f";
  }
  return Markup("<span class='obs-badge ").Lit(cls).Lit("'>").Text(grade).Lit("</span>");
}

Markup AxeBadge(int64_t count) {
  Literal cls = count > 5    ? Literal("axe-crit")
                : count >= 1 ? Literal("axe-warn")
                             : Literal("axe-ok");
  return Markup("<span class='axe-badge ").Lit(cls).Lit("'>").Int(count).Lit("</span>");
}

int64_t Pa11yCount(const std::vector<audit::Pa11yIssue>& issues) {
  int64_t n = 0;
  for (const auto& i : issues) {
    if (i.Type == "error") ++n;
  }
  return n;
}

Markup CoachBadge(int64_t score) {
  if (score < 0) return Markup("<span class='score na'>N/A</span>");
  return Markup("<span class='score ").Text(PdfClass(score)).Lit("'>").Int(score).Lit("</span>");
}

Markup ToolCell(audit::ToolState state, std::string_view reason, const Markup& ran) {
  switch (state) {
    case audit::ToolState::Ran:
      return ran;
    case audit::ToolState::Skipped:
      return Markup("<span class='tool-skipped'>skipped</span>");
    case audit::ToolState::Failed:
      break;
  }
  return Markup("<span class='score na' title='").Text(reason).Lit("'>N/A</span>");
}

Markup PdfPill(int64_t v) {
  if (v < 0) return Markup("<span class='pill na'>N/A</span>");
  const Band& b = v >= 90 ? kPillGreen : v < 50 ? kPillRed : kPillOrange;
  return Markup("<span class='pill ")
      .Lit(b.Class)
      .Lit("' style='background:")
      .Lit(b.Background)
      .Lit(";color:")
      .Lit(b.Color)
      .Lit("'><span class='bar' style='width:")
      .Int(v)
      .Lit("%;background:")
      .Lit(b.Color)
      .Lit("'></span><span class='pill-val'>")
      .Int(v)
      .Lit("</span></span>");
}

std::string BoolClass(std::string_view s) {
  std::string t = platform::LowerForWords(s);
  if (t == "yes" || t == "present") return "yes";
  if (t == "no" || t == "missing") return "no";
  return "";
}

std::string RiskClass(std::string_view risk) {
  std::string t = platform::LowerForWords(risk);
  if (t == "high") return "risk-high";
  if (t == "medium") return "risk-medium";
  if (t == "low") return "risk-low";
  return "risk-info";
}

std::string ObsText(std::string_view grade) {
  return grade.empty() ? "N/A" : std::string(grade);
}

bool Mod(int64_t i, int64_t j) {
  // No remainder by 0, and by -1 every remainder is 0 (INT64_MIN % -1 would even overflow).
  if (j == 0 || j == -1) return false;
  return i % j == 1;
}

std::string StripProto(std::string_view s) {
  if (s.starts_with("https://")) s.remove_prefix(8);
  if (s.starts_with("http://")) s.remove_prefix(7);
  return std::string(s);
}

Value ScoreValue(const audit::Score& s) {
  if (const auto* d = std::get_if<double>(&s)) return Value(*d);
  if (const auto* t = std::get_if<std::string>(&s)) return Value(*t);
  return Value();
}

Value ResultValue(const audit::AuditResult& r) {
  const audit::LighthouseRun& lh = r.Lighthouse;
  const audit::PageMetrics& m = lh.Metrics;
  const audit::PageFacts& f = r.Facts;
  List opportunities;
  for (const auto& o : lh.Opportunities) {
    opportunities.emplace_back(Record().Set("Title", o.Title).Set("Value", o.Value));
  }
  List checks(lh.FailingChecks.begin(), lh.FailingChecks.end());
  List axe;
  for (const auto& v : r.AxeViolations) {
    axe.emplace_back(Record()
                         .Set("ID", v.ID)
                         .Set("Impact", v.Impact)
                         .Set("Description", v.Description)
                         .Set("Nodes", v.Nodes));
  }
  List pa11y;
  for (const auto& i : audit::ListedPa11yIssues(r)) {
    pa11y.emplace_back(Record().Set("Code", i.Code).Set("Type", i.Type).Set("Message", i.Message));
  }
  Record sitespeed;
  sitespeed.Set("TTFB", r.Sitespeed.TTFB)
      .Set("FullyLoaded", r.Sitespeed.FullyLoaded)
      .Set("SpeedIndex", r.Sitespeed.SpeedIndex)
      .Set("CoachScore", ShownCoachScore(r.Sitespeed));

  auto tool = [](const audit::ToolRun& run) {
    return Record().Set("State", audit::ToolStateName(run.State)).Set("Reason", run.Reason);
  };

  Record rec;
  rec.Set("URL", r.URL)
      .Set("SafeName", r.SafeName)
      .Set("Audited", lh.Audited)
      .Set("RedirectedToLogin", r.RedirectedToLogin)
      .Set("FinalURL", r.FinalURL)
      .Set("Performance", ScoreValue(lh.Performance))
      .Set("SEO", ScoreValue(lh.SEO))
      .Set("Accessibility", ScoreValue(lh.Accessibility))
      .Set("BestPractices", ScoreValue(lh.BestPractices))
      .Set("StatusCode", FactText(f.StatusCode))
      .Set("Indexability", FactText(f.Indexability))
      .Set("WordCount", FactText(f.WordCount))
      .Set("TitleLength", FactText(f.TitleLength))
      .Set("LCP", MetricText(m.LCP))
      .Set("CLS", MetricText(m.CLS))
      .Set("FCP", MetricText(m.FCP))
      .Set("TBT", MetricText(m.TBT))
      .Set("SI", MetricText(m.SI))
      .Set("TTI", MetricText(m.TTI))
      .Set("PageWeight", MetricText(m.PageWeight))
      .Set("MetaDesc", YesNoText(f.MetaDesc))
      .Set("HasViewport", YesNoText(f.HasViewport))
      .Set("Opportunities", std::move(opportunities))
      .Set("FailingChecks", std::move(checks))
      .Set("AxeViolations", std::move(axe))
      .Set("Pa11yIssues", std::move(pa11y))
      .Set("Sitespeed", std::move(sitespeed))
      .Set("AxeRun", tool(r.AxeRun))
      .Set("Pa11yRun", tool(r.Pa11yRun))
      .Set("SitespeedRun", tool(r.SitespeedRun))
      .Set("ObservatoryGrade", r.ObservatoryGrade)
      .Set("ObservatoryScore", r.ObservatoryScore)
      .Set("PerfStr",
           FormatScore(lh.Performance) + SpreadText(lh.Runs, &audit::CategoryScores::Performance))
      .Set("SEOStr", FormatScore(lh.SEO) + SpreadText(lh.Runs, &audit::CategoryScores::SEO))
      .Set("AccStr", FormatScore(lh.Accessibility) +
                         SpreadText(lh.Runs, &audit::CategoryScores::Accessibility))
      .Set("BPStr", FormatScore(lh.BestPractices) +
                        SpreadText(lh.Runs, &audit::CategoryScores::BestPractices))
      .Set("PerfNum", r.PerfNum())
      .Set("SEONum", r.SEONum())
      .Set("AccNum", r.AccNum())
      .Set("BPNum", r.BPNum());
  return rec;
}

Value ResultsValue(const std::vector<audit::AuditResult>& results) {
  List list;
  list.reserve(results.size());
  for (const auto& r : results) list.push_back(ResultValue(r));
  return list;
}

Value SiteValue(const audit::SiteAuditData& site) {
  List alerts;
  for (const auto& a : site.ZAP.Alerts) {
    alerts.emplace_back(Record().Set("Risk", a.Risk).Set("Name", a.Name).Set("Count", a.Count));
  }
  List issues;
  for (const auto& i : site.SiteOne.Issues) {
    issues.emplace_back(
        Record().Set("URL", i.URL).Set("Severity", i.Severity).Set("Message", i.Message));
  }
  Record rec;
  rec.Set("Observatory", Record()
                             .Set("Grade", site.Observatory.Grade)
                             .Set("Score", site.Observatory.Score)
                             .Set("Error", site.Observatory.Error))
      .Set("ZAP", Record().Set("Alerts", std::move(alerts)).Set("Error", site.ZAP.Error))
      .Set("SiteOne", Record()
                          .Set("TotalURLs", site.SiteOne.TotalURLs)
                          .Set("BrokenLinks", site.SiteOne.BrokenLinks)
                          .Set("Redirects", site.SiteOne.Redirects)
                          .Set("Issues", std::move(issues))
                          .Set("Error", site.SiteOne.Error));
  return rec;
}

Value BudgetValue(const budget::Outcome& outcome) {
  List failed;
  for (const auto& a : outcome.Assertions) {
    if (a.Passed) continue;
    failed.emplace_back(Record()
                            .Set("Page", budget::SubjectText(a))
                            .Set("Rule", static_cast<int64_t>(a.Rule))
                            .Set("Limit", a.Key + " " + budget::LimitText(a))
                            .Set("Actual", budget::ActualText(a))
                            .Set("Level", budget::LevelName(a.Severity)));
  }
  List unmatched;
  for (size_t rule : outcome.UnmatchedRules) unmatched.emplace_back(static_cast<int64_t>(rule));
  const int64_t errors = outcome.Errors(), warnings = outcome.Warnings();
  Record rec;
  rec.Set("File", outcome.File)
      .Set("Total", static_cast<int64_t>(outcome.Assertions.size()))
      .Set("Errors", errors)
      .Set("Warnings", warnings)
      .Set("Class", !outcome.Passed() ? "fail"
                    : outcome.Clean() ? "pass"
                                      : "warn")
      .Set("Clean", outcome.Clean())
      .Set("NotAudited", outcome.NotAudited ? Value(*outcome.NotAudited) : Value())
      .Set("AllowedMissing", outcome.AllowedMissing())
      .Set("Elsewhere", outcome.SiteLimitsElsewhere)
      .Set("Failed", std::move(failed))
      .Set("Unmatched", std::move(unmatched));
  return rec;
}

namespace funcs {

Result<Value> HtmlClass(std::span<const Value> args) {
  if (auto a = arity(args, 1, "htmlClass"); !a) return a;
  return Value(report::HtmlClass(toScore(args[0])));
}

Result<Value> ScoreDot(std::span<const Value> args) {
  if (auto a = arity(args, 1, "scoreDot"); !a) return a;
  if (const auto* v = args[0].get<int64_t>()) return Value(report::ScoreDot(*v));
  return Value(report::ScoreDot(toScore(args[0])));
}

Result<Value> FormatIndexClass(std::span<const Value> args) {
  return oneText(args, "formatIndexClass",
                 [](const std::string& s) { return report::FormatIndexClass(s); });
}

Result<Value> ObsBadge(std::span<const Value> args) {
  return oneText(args, "obsBadge", [](const std::string& s) { return report::ObsBadge(s); });
}

Result<Value> AxeBadge(std::span<const Value> args) {
  return oneInt(args, "axeBadge", [](int64_t v) { return report::AxeBadge(v); });
}

Result<Value> Pa11yCount(std::span<const Value> args) {
  if (auto a = arity(args, 1, "pa11yCount"); !a) return a;
  auto list = listArg(args, 0);
  if (!list) return std::unexpected(list.error());
  int64_t n = 0;
  for (const auto& issue : **list) {
    const auto* rec = issue.get<Record>();
    const Value* type = rec != nullptr ? rec->Find("Type") : nullptr;
    const auto* text = type != nullptr ? type->get<std::string>() : nullptr;
    if (text != nullptr && *text == "error") ++n;
  }
  return Value(n);
}

Result<Value> CoachBadge(std::span<const Value> args) {
  return oneInt(args, "coachBadge", [](int64_t v) { return report::CoachBadge(v); });
}

Result<Value> ToolCell(std::span<const Value> args) {
  if (auto a = arity(args, 3, "toolCell"); !a) return a;
  auto state = textArg(args, 0);
  if (!state) return std::unexpected(state.error());
  auto reason = textArg(args, 1);
  if (!reason) return std::unexpected(reason.error());
  Markup ran;
  if (const auto* m = args[2].get<Markup>()) {
    ran = *m;
  } else if (const auto* i = args[2].get<int64_t>()) {
    ran.Int(*i);
  } else if (const auto* t = args[2].get<std::string>()) {
    ran.Text(*t);
  } else {
    return Fail("argument 3 is a " + std::string(args[2].KindName()) + ", not a cell value");
  }
  audit::ToolState s = *state == "ran"       ? audit::ToolState::Ran
                       : *state == "skipped" ? audit::ToolState::Skipped
                                             : audit::ToolState::Failed;
  return Value(report::ToolCell(s, *reason, ran));
}

Result<Value> Not(std::span<const Value> args) {
  if (auto a = arity(args, 1, "not"); !a) return a;
  if (const auto* l = args[0].get<List>()) return Value(l->empty());
  if (const auto* b = args[0].get<bool>()) return Value(!*b);
  return Value(false);
}

Result<Value> PdfClass(std::span<const Value> args) {
  return oneInt(args, "pdfClass", [](int64_t v) { return report::PdfClass(v); });
}

Result<Value> Pill(std::span<const Value> args) {
  return oneInt(args, "pill", [](int64_t v) { return report::PdfPill(v); });
}

Result<Value> BoolClass(std::span<const Value> args) {
  return oneText(args, "boolClass", [](const std::string& s) { return report::BoolClass(s); });
}

Result<Value> ObsText(std::span<const Value> args) {
  return oneText(args, "obsText", [](const std::string& s) { return report::ObsText(s); });
}

Result<Value> IntText(std::span<const Value> args) {
  return oneInt(args, "formatScore", [](int64_t v) { return IntScoreText(v); });
}

Result<Value> ZapAlertCount(std::span<const Value> args) {
  if (auto a = arity(args, 1, "zapAlertCount"); !a) return a;
  auto list = listArg(args, 0);
  if (!list) return std::unexpected(list.error());
  return Value(static_cast<int64_t>((*list)->size()));
}

Result<Value> RiskClass(std::span<const Value> args) {
  return oneText(args, "riskClass", [](const std::string& s) { return report::RiskClass(s); });
}

Result<Value> Mod(std::span<const Value> args) {
  if (auto a = arity(args, 2, "mod"); !a) return a;
  auto i = intArg(args, 0);
  if (!i) return std::unexpected(i.error());
  auto j = intArg(args, 1);
  if (!j) return std::unexpected(j.error());
  return Value(report::Mod(*i, *j));
}

Result<Value> StripProto(std::span<const Value> args) {
  return oneText(args, "stripProto", [](const std::string& s) { return report::StripProto(s); });
}

}  // namespace funcs
}  // namespace kwa::report
