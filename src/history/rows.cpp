#include "history/rows.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>

#include "budget/flow_limits.h"
#include "platform/deflate.h"
#include "report/rules.h"

namespace kwa::history {
namespace {

using platform::SqlRow;
using platform::SqlValue;

SqlValue Null() {
  return std::monostate{};
}
SqlValue Text(std::string s) {
  return SqlValue(std::move(s));
}
SqlValue Int(int64_t v) {
  return SqlValue(v);
}
SqlValue Bool(bool b) {
  return SqlValue(int64_t{b ? 1 : 0});
}
template <class T>
SqlValue Maybe(const std::optional<T>& v) {
  if (!v) return Null();
  if constexpr (std::is_same_v<T, bool>) {
    return Bool(*v);
  } else {
    return SqlValue(*v);
  }
}
/// An average: -1 means no page had a score.
SqlValue Average(int64_t v) {
  return v < 0 ? Null() : Int(v);
}

constexpr std::string_view kInsertRun =
    "INSERT INTO runs (site, base_url, folder, audit_date, epoch, written_at, kind, interrupted, "
    "shard_index, shard_count, preset, categories, runs, label, commit_id, branch, "
    "lighthouse_version, tool_versions, pages_planned, pages_audited, avg_performance, avg_seo, "
    "avg_accessibility, avg_best_practices, budget, selection, results) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id";

constexpr std::string_view kInsertPage =
    "INSERT INTO pages (run_id, position, url, final_url, login, status_code, indexable, "
    "word_count, title_length, lighthouse_audited) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertLighthouse =
    "INSERT INTO lighthouse (run_id, position, device, run_index, performance, seo, "
    "accessibility, best_practices, lcp, fcp, tbt, cls, speed_index, tti, page_weight) VALUES (?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertTool =
    "INSERT INTO tools (run_id, position, tool, state, reason, found, score) VALUES (?, ?, ?, ?, "
    "?, ?, ?)";
constexpr std::string_view kInsertSiteCheck =
    "INSERT INTO site_checks (run_id, tool, state, reason, grade, score, found, total) VALUES (?, "
    "?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertIssue =
    "INSERT INTO issues (run_id, position, item, tool, rule, title, level, count) VALUES (?, ?, "
    "?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertFinding =
    "INSERT INTO findings (run_id, position, fingerprint, key, title, level, area, pages, status, "
    "waived) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kInsertFlowStep =
    "INSERT INTO flow_steps (run_id, flow, file, title, device, step, mode, state, reason, "
    "performance, seo, accessibility, best_practices, inp, cls, tbt, lcp) VALUES (?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

/// The position of a site-wide issue (a ZAP alert) in the issues table.
constexpr int64_t kSitePosition = -1;

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

/// Reads `count` digits at `at`; none when any is not a digit.
std::optional<int64_t> Digits(std::string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return std::nullopt;
  int64_t v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

SqlRow LighthouseRow(int64_t position, const std::string& device, int64_t runIndex,
                     const audit::CategoryScores& s, const audit::PageMetrics* m) {
  auto metric = [&](const audit::Metric audit::PageMetrics::*which) {
    return m == nullptr ? Null() : Maybe((m->*which).Value);
  };
  return {Int(0),
          Int(position),
          Text(device),
          Int(runIndex),
          Maybe(s.Performance),
          Maybe(s.SEO),
          Maybe(s.Accessibility),
          Maybe(s.BestPractices),
          metric(&audit::PageMetrics::LCP),
          metric(&audit::PageMetrics::FCP),
          metric(&audit::PageMetrics::TBT),
          metric(&audit::PageMetrics::CLS),
          metric(&audit::PageMetrics::SI),
          metric(&audit::PageMetrics::TTI),
          metric(&audit::PageMetrics::PageWeight)};
}

SqlRow ToolRow(int64_t position, const char* tool, const audit::ToolRun& run, SqlValue found,
               SqlValue score) {
  const bool ran = run.HasRun();
  return {Int(0),
          Int(position),
          Text(tool),
          Text(audit::ToolStateName(run.State)),
          Text(run.Reason),
          ran ? std::move(found) : Null(),
          ran ? std::move(score) : Null()};
}

/// A site check's state from what its runner left: an error is a failure, nothing at all a
/// check that was skipped.
const char* SiteState(const std::string& error, bool anything) {
  if (!error.empty()) return "failed";
  return anything ? "ran" : "skipped";
}

void AddSiteChecks(const audit::SiteAuditData& site, std::vector<SqlRow>& rows) {
  const auto& obs = site.Observatory;
  const char* obsState = SiteState(obs.Error, !obs.Grade.empty() || !obs.Score.empty());
  rows.push_back({Int(0), Text("observatory"), Text(obsState), Text(obs.Error),
                  obs.Grade.empty() ? Null() : Text(obs.Grade),
                  obs.Score.empty() ? Null() : Text(obs.Score), Null(), Null()});
  const auto& zap = site.ZAP;
  const char* zapState = SiteState(zap.Error, !zap.Alerts.empty());
  rows.push_back(
      {Int(0), Text("zap"), Text(zapState), Text(zap.Error), Null(), Null(),
       zapState == std::string_view("ran") ? Int(static_cast<int64_t>(zap.Alerts.size())) : Null(),
       Null()});
  const auto& one = site.SiteOne;
  const char* oneState = SiteState(one.Error, one.TotalURLs > 0 || !one.Issues.empty());
  const bool oneRan = oneState == std::string_view("ran");
  rows.push_back({Int(0), Text("siteone"), Text(oneState), Text(one.Error), Null(), Null(),
                  oneRan ? Int(one.BrokenLinks) : Null(), oneRan ? Int(one.TotalURLs) : Null()});
}

/// What the comparison reads of a page: its failing Lighthouse checks, its axe rules (with
/// the elements counted) and its pa11y codes (with how often each was listed).
void AddPageIssues(int64_t position, const audit::AuditResult& page, std::vector<SqlRow>& rows) {
  const size_t first = rows.size();
  auto item = [&] { return Int(static_cast<int64_t>(rows.size() - first)); };
  for (const auto& a : page.Lighthouse.FailingAudits) {
    rows.push_back({Int(0), Int(position), item(), Text("lighthouse"), Text(a.ID), Text(a.Title),
                    Text(""), Int(1)});
  }
  if (page.AxeRun.HasRun()) {
    for (const auto& v : page.AxeViolations) {
      rows.push_back({Int(0), Int(position), item(), Text("axe"), Text(v.ID), Text(v.Description),
                      Text(v.Impact), Int(v.Nodes)});
    }
  }
  if (page.Pa11yRun.HasRun()) {
    std::map<std::pair<std::string, std::string>, std::pair<std::string, int64_t>> codes;
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& issue : audit::ListedPa11yIssues(page)) {
      auto key = std::make_pair(issue.Code, issue.Type);
      auto [it, fresh] = codes.try_emplace(key, issue.Message, 0);
      if (fresh) order.push_back(key);
      ++it->second.second;
    }
    for (const auto& key : order) {
      const auto& [message, count] = codes[key];
      rows.push_back({Int(0), Int(position), item(), Text("pa11y"), Text(key.first), Text(message),
                      Text(key.second), Int(count)});
    }
  }
}

/// Each measured step of each flow on each device it was replayed on, in the flows' order, then
/// the devices', then the steps'. A step keeps only what its mode measures (the budget's rule:
/// a navigation every score and LCP, CLS, TBT; a timespan performance, INP, CLS, TBT; a
/// snapshot accessibility, best practices and SEO), and a step not measured none of them.
void AddFlowSteps(const std::vector<audit::FlowResult>& flows, std::vector<SqlRow>& rows) {
  for (size_t f = 0; f < flows.size(); ++f) {
    const auto& flow = flows[f];
    for (const auto& run : flow.Runs) {
      for (size_t i = 0; i < run.Steps.size(); ++i) {
        const audit::FlowStep& step = run.Steps[i];
        const bool measured = step.State == audit::FlowStepState::Measured;
        const audit::CategoryScores s = audit::ShownScores(step.Run);
        const audit::PageMetrics& m = step.Run.Metrics;
        auto kept = [&](std::string_view key, SqlValue v) {
          return measured && budget::ModeMeasures(step.Mode, key) ? std::move(v) : Null();
        };
        rows.push_back(
            {Int(0), Int(static_cast<int64_t>(f)), Text(flow.Recording.Name),
             Text(flow.Recording.Title), Text(config::DeviceName(run.Device)),
             Int(static_cast<int64_t>(i) + 1), Text(std::string(audit::FlowModeName(step.Mode))),
             Text(std::string(audit::FlowStepStateName(step.State))), Text(step.Reason),
             kept("minScore.performance", Maybe(s.Performance)), kept("minScore.seo", Maybe(s.SEO)),
             kept("minScore.accessibility", Maybe(s.Accessibility)),
             kept("minScore.best-practices", Maybe(s.BestPractices)),
             kept("maxMetric.inp", Maybe(step.INP.Value)),
             kept("maxMetric.cls", Maybe(m.CLS.Value)), kept("maxMetric.tbt", Maybe(m.TBT.Value)),
             kept("maxMetric.lcp", Maybe(m.LCP.Value))});
      }
    }
  }
}

std::string ToolVersions(const report::SiteReport& report) {
  nlohmann::json j = nlohmann::json::object();
  const auto lighthouse = report::ShownVersion(report.Cfg.LHVersion);
  if (!lighthouse.empty()) j["lighthouse"] = std::string(lighthouse);
  return j.dump();
}

}  // namespace

std::optional<int64_t> EpochOf(std::string_view iso) {
  // YYYY-MM-DDTHH:MM[:SS][.fraction](Z|±HH:MM|±HHMM)
  auto year = Digits(iso, 0, 4), month = Digits(iso, 5, 2), day = Digits(iso, 8, 2);
  auto hour = Digits(iso, 11, 2), minute = Digits(iso, 14, 2);
  if (!year || !month || !day || !hour || !minute || iso.size() < 16 || iso[4] != '-' ||
      iso[7] != '-' || (iso[10] != 'T' && iso[10] != ' ') || iso[13] != ':') {
    return std::nullopt;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  size_t at = 16;
  int64_t second = 0;
  if (at < iso.size() && iso[at] == ':') {
    auto s = Digits(iso, at + 1, 2);
    if (!s || *s > 60) return std::nullopt;
    second = *s;
    at += 3;
    if (at < iso.size() && iso[at] == '.') {
      ++at;
      while (at < iso.size() && iso[at] >= '0' && iso[at] <= '9') ++at;
    }
  }
  int64_t offset = 0;
  const std::string_view zone = iso.substr(at);
  if (zone == "Z") {
    offset = 0;
  } else if (zone.size() == 6 || zone.size() == 5) {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const bool colon = zone.size() == 6;
    if (colon && zone[3] != ':') return std::nullopt;
    auto oh = Digits(zone, 1, 2), om = Digits(zone, colon ? 4 : 3, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset = (*oh * 60 + *om) * 60 * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  return DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + second - offset;
}

std::string FolderName(std::string_view reportDir) {
  while (reportDir.size() > 1 && reportDir.back() == '/') reportDir.remove_suffix(1);
  const size_t slash = reportDir.rfind('/');
  return std::string(slash == std::string_view::npos ? reportDir : reportDir.substr(slash + 1));
}

std::optional<std::string> BudgetOutcomeName(const std::optional<budget::Outcome>& outcome) {
  if (!outcome) return std::nullopt;
  if (outcome->NotAudited) return "not-audited";
  if (!outcome->Passed()) return "failed";
  if (!outcome->Clean()) return "incomplete";
  return "passed";
}

int64_t PagesAudited(const report::SiteReport& report) {
  int64_t n = 0;
  for (const auto& page : report.Pages) {
    const auto& lh = page.Lighthouse;
    if (page.RedirectedToLogin || !lh.Audited) continue;
    if (audit::IsNumber(lh.Performance) || audit::IsNumber(lh.SEO) ||
        audit::IsNumber(lh.Accessibility) || audit::IsNumber(lh.BestPractices)) {
      ++n;
    }
  }
  return n;
}

RunRows RowsOf(const report::SiteReport& report, const RunMeta& meta, int64_t writtenAt) {
  const auto& cfg = report.Cfg;
  RunRows out;
  out.InsertRun = kInsertRun;
  const auto budget = BudgetOutcomeName(report.Budget);
  out.Run = {
      Text(cfg.Domain),
      Text(cfg.BaseURL),
      Text(FolderName(cfg.ReportDir)),
      Text(cfg.AuditDateISO),
      Int(EpochOf(cfg.AuditDateISO).value_or(writtenAt)),
      Int(writtenAt),
      Text(std::string(RunKindName(meta.Kind))),
      Bool(report.Interrupted),
      Int(report.ShardIndex),
      Int(report.ShardCount),
      Text(cfg.Preset),
      Text(cfg.Categories),
      Int(cfg.Runs),
      Text(meta.Label),
      Text(meta.Rev.Commit),
      Text(meta.Rev.Branch),
      Text(std::string(report::ShownVersion(cfg.LHVersion))),
      Text(ToolVersions(report)),
      Int(static_cast<int64_t>(report.PlannedPages)),
      Int(PagesAudited(report)),
      Average(report.Avg.Performance),
      Average(report.Avg.SEO),
      Average(report.Avg.Accessibility),
      Average(report.Avg.BestPractices),
      budget ? Text(*budget) : Null(),
      report.Selection ? Text(discovery::PageSelectionJson(*report.Selection).dump()) : Null(),
      SqlValue(platform::Blob{platform::Deflate(meta.ResultsText)})};

  TableRows pages{"pages", kInsertPage, {}}, lighthouse{"lighthouse", kInsertLighthouse, {}},
      tools{"tools", kInsertTool, {}}, site{"site_checks", kInsertSiteCheck, {}},
      issues{"issues", kInsertIssue, {}}, findings{"findings", kInsertFinding, {}},
      flowSteps{"flow_steps", kInsertFlowStep, {}};
  pages.Rows.reserve(report.Pages.size());
  for (size_t i = 0; i < report.Pages.size(); ++i) {
    const auto& page = report.Pages[i];
    const auto position = static_cast<int64_t>(i);
    const auto& facts = page.Facts;
    pages.Rows.push_back({Int(0), Int(position), Text(page.URL), Text(page.FinalURL),
                          Bool(page.RedirectedToLogin), Maybe(facts.StatusCode.Value),
                          Maybe(facts.Indexability.Value), Maybe(facts.WordCount.Value),
                          Maybe(facts.TitleLength.Value), Bool(page.Lighthouse.Audited)});
    // Each device measured, in the run's order: run 0 holds its shown values, 1..N each of the
    // runs --runs measured when there were several. A device not measured on the page has no
    // row.
    for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
      if (!run->Audited) continue;
      const std::string device = config::DeviceName(run->Device);
      lighthouse.Rows.push_back(
          LighthouseRow(position, device, 0, audit::ShownScores(*run), &run->Metrics));
      if (run->Runs.size() > 1) {
        for (size_t r = 0; r < run->Runs.size(); ++r) {
          lighthouse.Rows.push_back(
              LighthouseRow(position, device, static_cast<int64_t>(r) + 1, run->Runs[r], nullptr));
        }
      }
    }
    tools.Rows.push_back(ToolRow(position, "axe", page.AxeRun,
                                 Int(static_cast<int64_t>(page.AxeViolations.size())), Null()));
    tools.Rows.push_back(ToolRow(position, "pa11y", page.Pa11yRun, Int(page.Pa11yErrors), Null()));
    tools.Rows.push_back(ToolRow(position, "sitespeed", page.SitespeedRun,
                                 Int(static_cast<int64_t>(page.Sitespeed.Advice.size())),
                                 Int(report::ShownCoachScore(page.Sitespeed))));
    AddPageIssues(position, page, issues.Rows);
  }
  AddSiteChecks(report.Site, site.Rows);
  const auto& alerts = report.Site.ZAP.Alerts;
  for (size_t i = 0; i < alerts.size(); ++i) {
    const auto& alert = alerts[i];
    issues.Rows.push_back({Int(0), Int(kSitePosition), Int(static_cast<int64_t>(i)), Text("zap"),
                           Text(alert.PluginID.empty() ? alert.Name : alert.PluginID),
                           Text(alert.Name), Text(alert.Risk), Int(alert.Count)});
  }
  const auto& groups = report.Findings.Groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    findings.Rows.push_back({Int(0), Int(static_cast<int64_t>(i)), Text(g.Fingerprint), Text(g.Key),
                             Text(g.Title), Text(findings::SeverityName(g.Level)),
                             Text(findings::AreaKey(g.Category)),
                             Int(static_cast<int64_t>(g.Pages.size())),
                             Text(findings::StatusName(g.State)), Bool(g.Waived())});
  }
  AddFlowSteps(report.Flows, flowSteps.Rows);
  out.Children = {std::move(pages),  std::move(lighthouse), std::move(tools),    std::move(site),
                  std::move(issues), std::move(findings),   std::move(flowSteps)};
  return out;
}

}  // namespace kwa::history
