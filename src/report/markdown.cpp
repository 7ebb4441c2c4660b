#include "report/markdown.h"

#include <algorithm>
#include <string_view>

#include "audit/observatory.h"
#include "budget/outcome.h"
#include "platform/files.h"
#include "report/changes_markdown.h"
#include "report/devices.h"
#include "report/display.h"
#include "report/findings_text.h"
#include "report/flows_markdown.h"
#include "report/markdown_escape.h"
#include "report/rules.h"
#include "report/trend_markdown.h"

namespace kwa::report {
namespace {

using md::Place;

/// Outside texts escaped for a table cell, a code span in a cell and a code span on a line.
std::string cellText(std::string_view s) {
  return md::Text(s, Place::Cell);
}
std::string cellCode(std::string_view s) {
  return md::Code(s, Place::Cell);
}
std::string lineText(std::string_view s) {
  return md::Text(s, Place::Line);
}
std::string lineCode(std::string_view s) {
  return md::Code(s, Place::Line);
}

using Scores = audit::CategoryScores;

constexpr const char* kNotAudited = "_Not audited: the Lighthouse run failed._";

constexpr size_t kMaxAxeListed = 5;
constexpr size_t kMaxPa11yListed = 10;

/// The summary is built with plain appends: the texts go into cells exactly as stored, and
/// nothing in them is ever taken for a format.
class Doc {
 public:
  Doc& operator<<(std::string_view s) {
    text_.append(s);
    return *this;
  }
  Doc& operator<<(int64_t v) {
    text_.append(std::to_string(v));
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

/// A score cell: the mark followed by the text, "🟢 93" or "❓ N/A".
std::string cell(const std::string& mark, const std::string& text) {
  return mark + " " + text;
}

void facts(Doc& d, const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  d << "# Web Audit Report — " << cfg.Domain << "\n\n";
  if (report.Interrupted) d << "> **" << InterruptedText(report) << "**\n\n";
  d << "**Date       :** " << cfg.AuditDate << "  \n";
  d << "**Site       :** " << cfg.BaseURL << "  \n";
  d << "**Pages      :** " << static_cast<int64_t>(report.Pages.size()) << "  \n";
  d << "**Discovery  :** " << report.Method << "  \n";
  if (const int64_t left = report.LeftOut.Total(); left > 0) {
    d << "**Left out   :** " << left << " URL(s) found — " << report.LeftOut.Text() << "  \n";
  }
  if (const std::string without = WithoutSessionText(report); !without.empty()) {
    d << "**Session    :** " << without << "  \n";
  }
  d << "**Lighthouse :** v" << ShownVersion(cfg.LHVersion) << "  \n";
  d << "**Categories :** " << cfg.Categories;
  // Said only when they differ from the defaults, so a default run reads as before.
  if (cfg.Preset != "mobile") d << "  \n**Preset     :** " << cfg.Preset;
  if (cfg.Runs > 1) {
    d << "  \n**Runs       :** " << cfg.Runs << " Lighthouse runs per page, the median run kept";
  }
  d << "\n\n";
}

/// The budget's failed limits, or one line saying every limit held. It stands first after the
/// facts: in CI it is what decided the exit status.
/// The pages whose request ended at a login page, said before any score: their scores are
/// the login page's. Nothing when there are none.
void loginNotice(Doc& d, const std::vector<audit::AuditResult>& results) {
  int64_t n = 0;
  for (const auto& r : results) n += r.RedirectedToLogin ? 1 : 0;
  if (n == 0) return;
  d << "> ⚠️ **" << n
    << " page(s) redirected to login** — their results are the login page's "
       "(session missing or expired?):\n";
  for (const auto& r : results) {
    if (!r.RedirectedToLogin) continue;
    d << "> - " << lineCode(r.URL) << " → " << lineCode(r.FinalURL) << "\n";
  }
  d << "\n";
}

void budgetSection(Doc& d, const budget::Outcome& b) {
  const auto total = static_cast<int64_t>(b.Assertions.size());
  const int64_t errors = b.Errors(), warnings = b.Warnings(), allowed = b.AllowedMissing();
  d << "## Budget\n\n";
  if (b.NotAudited) {
    d << "❌ Budget " << lineCode(b.File) << ": the site was not audited ("
      << lineText(*b.NotAudited) << "); nothing was measured against it.\n\n";
  } else if (errors == 0 && warnings == 0) {
    if (b.Clean()) {
      d << "✅ All " << total << " assertion(s) of the budget " << lineCode(b.File)
        << " passed.\n\n";
    } else {
      d << "⚠️ No limit of the budget " << lineCode(b.File) << " failed in " << total
        << " assertion(s), but not every limit was measured.\n\n";
    }
  } else {
    d << (errors > 0 ? "❌ " : "⚠️ ") << "Budget " << lineCode(b.File) << ": **" << errors
      << " error(s), " << warnings << " warning(s)** in " << total << " assertion(s).\n\n";
    d << "| Page | Rule | Limit | Actual | Level |\n";
    d << "|------|:----:|-------|--------|:-----:|\n";
    for (const auto& a : b.Assertions) {
      if (a.Passed) continue;
      d << "| " << (a.Page ? cellCode(*a.Page) : cellText(budget::SubjectText(a))) << " | "
        << static_cast<int64_t>(a.Rule) << " | " << cellText(a.Key + " " + budget::LimitText(a))
        << " | " << cellText(budget::ActualText(a)) << " | " << budget::LevelName(a.Severity)
        << " |\n";
    }
    d << "\n";
  }
  // Each note one paragraph: lines in a row would run together into one.
  if (!b.UnmatchedRules.empty()) {
    d << (b.UnmatchedRules.size() == 1 ? "⚠️ Rule " : "⚠️ Rules ");
    for (size_t i = 0; i < b.UnmatchedRules.size(); ++i) {
      d << (i > 0 ? ", " : "") << static_cast<int64_t>(b.UnmatchedRules[i]);
    }
    d << " matched no page: checked nothing.\n\n";
  }
  if (allowed > 0) {
    d << "_" << allowed
      << " limit(s) not measured and passed because their rule allows it (`allowMissing`)._\n\n";
  }
  if (b.SiteLimitsElsewhere) {
    d << "_The site limits are checked where the site-wide checks ran (shard 1) and by the "
         "merge of the shards, not in this shard._\n\n";
  }
}

void averagesTable(Doc& d, const SiteReport& report) {
  const auto devices = ShownDevices(report);
  if (devices.size() < 2) {
    const Averages& avg = report.Avg;
    const int64_t perf = avg.Performance, seo = avg.SEO, acc = avg.Accessibility,
                  bp = avg.BestPractices;
    d << "## Averages\n\n";
    d << "| Performance | SEO | Accessibility | Best Practices |\n";
    d << "|:-----------:|:---:|:-------------:|:--------------:|\n";
    d << "|";
    for (int64_t v : {perf, seo, acc, bp}) d << " " << cell(ScoreDot(v), IntScoreText(v)) << " |";
    d << "\n\n";
    return;
  }
  // One row per device, in the run's order, each over the pages measured on it.
  d << "## Averages\n\n";
  d << "| Device | Performance | SEO | Accessibility | Best Practices |\n";
  d << "|--------|:-----------:|:---:|:-------------:|:--------------:|\n";
  for (size_t i = 0; i < devices.size(); ++i) {
    const Averages avg = AveragesOnDevice(report, devices, i);
    d << "| " << config::DeviceName(devices[i]) << " |";
    for (int64_t v : {avg.Performance, avg.SEO, avg.Accessibility, avg.BestPractices}) {
      d << " " << cell(ScoreDot(v), IntScoreText(v)) << " |";
    }
    d << "\n";
  }
  d << "\n";
}

/// The titles of some of the baseline's groups not seen now, "A · B · … and N more".
std::string goneTitles(const std::vector<const findings::BaselineGroup*>& gone) {
  std::string out;
  const size_t n = std::min(gone.size(), kTopGroups);
  for (size_t i = 0; i < n; ++i) out += (i > 0 ? " · " : "") + lineText(gone[i]->Title);
  if (gone.size() > n) out += " · and " + std::to_string(gone.size() - n) + " more";
  return out;
}

/// The problems across the site worth fixing first, one line each, right after the averages:
/// what a reader acts on before the per-page detail that follows. Then, compactly, the
/// baseline's groups gone since: fixed, or not measured again (never called fixed).
void fixFirst(Doc& d, const findings::Findings& f) {
  d << "## Fix first\n\n";
  if (f.Groups.empty()) {
    d << "_" << NoGroupsText(f) << "_\n\n";
  } else {
    const size_t n = std::min(f.Groups.size(), kTopGroups);
    for (size_t i = 0; i < n; ++i) {
      const findings::Group& g = f.Groups[i];
      d << static_cast<int64_t>(i + 1) << ". **" << lineText(g.Title) << "** ["
        << findings::SeverityName(g.Level) << "] — " << PagesText(g.Pages.size(), f.PagesAudited)
        << " · " << GroupToolsText(g, f);
      if (std::string savings = SavingsText(g); !savings.empty()) d << " · " << savings;
      if (std::string status = StatusText(g, f.StatusMeasured); !status.empty()) {
        d << " · " << lineText(status);
      }
      d << "\n";
    }
    d << "\n";
    if (f.Groups.size() > n) {
      d << "_…and " << static_cast<int64_t>(f.Groups.size() - n)
        << " more: every problem is in `index.html` and `findings.csv`._\n\n";
    }
    if (!f.StatusMeasured) d << "_" << kStatusNotMeasured << "_\n\n";
  }
  std::vector<const findings::BaselineGroup*> fixed, unmeasured;
  for (size_t i = 0; i < f.Gone.size(); ++i) {
    const bool isFixed = i < f.GoneStatus.size() && f.GoneStatus[i] == findings::Status::Fixed;
    (isFixed ? fixed : unmeasured).push_back(&f.Gone[i]);
  }
  if (!fixed.empty()) {
    d << "**Fixed since the baseline (" << static_cast<int64_t>(fixed.size()) << "):** "
      << goneTitles(fixed) << "\n\n";
  }
  if (!unmeasured.empty()) {
    d << "**Gone but not measured again (" << static_cast<int64_t>(unmeasured.size())
      << "), so not called fixed:** " << goneTitles(unmeasured) << "\n\n";
  }
  for (const auto& w : f.Warnings) d << "> ⚠️ " << lineText(w) << "\n\n";
}

/// A score cell of one run: "🟢 93", with the spread over its runs when measured more than
/// once; "❓ N/A" for a device the page was not measured on.
std::string runCell(const audit::LighthouseRun* run, audit::Score audit::LighthouseRun::*score,
                    std::optional<int64_t> Scores::*category) {
  if (run == nullptr)
    return cell(ScoreDot(audit::NotAvailable()), FormatScore(audit::NotAvailable()));
  return cell(ScoreDot(run->*score), FormatScore(run->*score) + SpreadText(run->Runs, category));
}

void scoresPerPage(Doc& d, const std::vector<audit::AuditResult>& results,
                   const std::vector<config::Device>& devices) {
  // With several devices each score cell holds one value per device, in the heading's order.
  d << "## Scores per page";
  if (devices.size() > 1) d << " (" << DevicesText(devices) << ")";
  d << "\n\n";
  d << "| URL | Status | Indexability | Words | Title | Meta Desc | Viewport | Perf | SEO | A11y "
       "| BP |\n";
  d << "|-----|:------:|:------------:|:-----:|:-----:|:---------:|:--------:|:----:|:---:|:----:"
       "|:--:|\n";
  using Run = audit::LighthouseRun;
  const std::pair<audit::Score Run::*, std::optional<int64_t> Scores::*> categories[] = {
      {&Run::Performance, &Scores::Performance},
      {&Run::SEO, &Scores::SEO},
      {&Run::Accessibility, &Scores::Accessibility},
      {&Run::BestPractices, &Scores::BestPractices}};
  for (const auto& r : results) {
    d << "| " << cellCode(r.URL) << (r.RedirectedToLogin ? " ⚠️ redirected to login" : "")
      << " | " << cellText(FactText(r.Facts.StatusCode)) << " | "
      << cellText(FactText(r.Facts.Indexability)) << " | " << cellText(FactText(r.Facts.WordCount))
      << " | " << cellText(FactText(r.Facts.TitleLength)) << " | "
      << cellText(YesNoText(r.Facts.MetaDesc)) << " | " << cellText(YesNoText(r.Facts.HasViewport))
      << " |";
    for (const auto& [score, category] : categories) {
      d << " ";
      for (size_t i = 0; i < std::max<size_t>(devices.size(), 1); ++i) {
        d << (i > 0 ? " / " : "") << runCell(RunOnDevice(r, devices, i), score, category);
      }
      d << " |";
    }
    d << "\n";
  }
}

/// The Core Web Vitals cells of one run, each preceded by " | "; N/A throughout for a device
/// the page was not measured on.
std::string metricCells(const audit::LighthouseRun* run) {
  const audit::PageMetrics m = run != nullptr ? run->Metrics : audit::PageMetrics{};
  std::string out;
  for (const audit::Metric* metric :
       {&m.LCP, &m.CLS, &m.FCP, &m.TBT, &m.SI, &m.TTI, &m.PageWeight}) {
    out += " | " + cellText(MetricText(*metric));
  }
  return out;
}

void coreWebVitals(Doc& d, const std::vector<audit::AuditResult>& results,
                   const std::vector<config::Device>& devices) {
  d << "\n## Core Web Vitals\n\n";
  if (devices.size() > 1) {
    // A row per page and device, the devices in the run's order.
    d << "| URL | Device | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight |\n";
    d << "|-----|:------:|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n";
    for (const auto& r : results) {
      for (size_t i = 0; i < devices.size(); ++i) {
        d << "| " << cellCode(r.URL) << " | " << config::DeviceName(devices[i])
          << metricCells(RunOnDevice(r, devices, i)) << " |\n";
      }
    }
    return;
  }
  d << "| URL | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight |\n";
  d << "|-----|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n";
  for (const auto& r : results) {
    d << "| " << cellCode(r.URL) << metricCells(&r.Lighthouse) << " |\n";
  }
}

/// " (mobile)" after the heading of a section that shows the first device's run only, when the
/// run measured several; "" with one device.
std::string firstDeviceNote(const std::vector<config::Device>& devices) {
  if (devices.size() < 2) return "";
  return std::string(" (") + config::DeviceName(devices[0]) + ")";
}

void opportunities(Doc& d, const std::vector<audit::AuditResult>& results,
                   const std::vector<config::Device>& devices) {
  d << "\n## Top Optimisation Opportunities" << firstDeviceNote(devices) << "\n\n";
  bool any = false;
  for (const auto& r : results) {
    if (r.Lighthouse.Audited && r.Lighthouse.Opportunities.empty()) continue;
    any = true;
    d << "### " << lineCode(r.URL) << "\n\n";
    if (!r.Lighthouse.Audited) d << kNotAudited << "\n";
    for (const auto& o : r.Lighthouse.Opportunities) {
      d << "- **" << lineText(o.Title) << "** — " << lineText(o.Value) << "\n";
    }
    d << "\n";
  }
  if (!any) d << "_No critical opportunities detected._\n\n";
}

void failingChecks(Doc& d, const std::vector<audit::AuditResult>& results,
                   const std::vector<config::Device>& devices) {
  d << "## Quality Issues (Failing Checks)" << firstDeviceNote(devices) << "\n\n";
  bool any = false;
  for (const auto& r : results) {
    if (r.Lighthouse.Audited && r.Lighthouse.FailingChecks.empty()) continue;
    any = true;
    d << "### " << lineCode(r.URL) << "\n\n";
    if (!r.Lighthouse.Audited) d << kNotAudited << "\n";
    for (const auto& check : r.Lighthouse.FailingChecks) d << "- ❌ " << lineText(check) << "\n";
    d << "\n";
  }
  if (!any) d << "_All checks passed._\n\n";
}

void security(Doc& d, const config::Config& cfg, const audit::SiteAuditData& site) {
  d << "## 🔒 Security Analysis\n\n";

  d << "### Mozilla HTTP Observatory\n\n";
  const auto& obs = site.Observatory;
  if (!obs.Error.empty()) {
    d << "> *Not run or unavailable: " << lineText(obs.Error) << "*\n\n";
  } else if (!obs.Grade.empty()) {
    d << "**Grade:** " << lineText(obs.Grade) << " &nbsp; **Score:** " << lineText(obs.Score)
      << "/100\n\n";
    d << "Full report: " << audit::ObservatoryReportURL(cfg.Domain) << "\n\n";
  } else {
    d << "> *Not run or unavailable*\n\n";
  }

  d << "### OWASP ZAP Baseline Scan\n\n";
  const auto& zap = site.ZAP;
  if (!zap.Error.empty()) {
    d << "> *Not run or unavailable: " << lineText(zap.Error) << "*\n\n";
  } else if (!zap.Alerts.empty()) {
    d << "| Risk | Alert | Count |\n";
    d << "|:----:|-------|:-----:|\n";
    for (const auto& a : zap.Alerts)
      d << "| " << cellText(a.Risk) << " | " << cellText(a.Name) << " | " << a.Count << " |\n";
    d << "\n";
  } else {
    d << "_No alerts found._\n\n";
  }
}

/// "N/A: <reason>" or "skipped" for a tool that did not run, "" for one that ran.
std::string notRunText(const audit::ToolRun& run) {
  switch (run.State) {
    case audit::ToolState::Ran:
      return "";
    case audit::ToolState::Skipped:
      return "skipped";
    case audit::ToolState::Failed:
      break;
  }
  return run.Reason.empty() ? "N/A" : "N/A: " + run.Reason;
}

/// True when the tool was skipped on every page: said once for the section, not per page.
template <class Member>
bool skippedEverywhere(const std::vector<audit::AuditResult>& results, Member member) {
  return !results.empty() && std::all_of(results.begin(), results.end(), [&](const auto& r) {
    return (r.*member).State == audit::ToolState::Skipped;
  });
}

void accessibility(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## ♿ Extended Accessibility\n\n";
  const bool axeOff = skippedEverywhere(results, &audit::AuditResult::AxeRun);
  const bool pa11yOff = skippedEverywhere(results, &audit::AuditResult::Pa11yRun);
  if (axeOff) d << "**axe-core:** skipped  \n";
  if (pa11yOff) d << "**Pa11y:** skipped  \n";
  if (axeOff || pa11yOff) d << "\n";

  bool any = false;  // something was listed
  bool allRan = !results.empty();
  for (const auto& r : results) {
    const std::string axeNote = axeOff ? "" : notRunText(r.AxeRun);
    const std::string pa11yNote = pa11yOff ? "" : notRunText(r.Pa11yRun);
    allRan = allRan && r.AxeRun.HasRun() && r.Pa11yRun.HasRun();
    if (r.AxeViolations.empty() && r.Pa11yIssues.empty() && axeNote.empty() && pa11yNote.empty()) {
      continue;
    }
    any = true;
    d << "### " << lineCode(r.URL) << "\n\n";
    if (!axeNote.empty()) d << "**axe-core:** " << lineText(axeNote) << "\n\n";
    if (!r.AxeViolations.empty()) {
      d << "**axe-core violations** (top 5):\n\n";
      size_t n = std::min(r.AxeViolations.size(), kMaxAxeListed);
      for (size_t i = 0; i < n; ++i) {
        const auto& v = r.AxeViolations[i];
        d << "- " << lineCode(v.ID) << " [" << lineText(v.Impact) << "] — "
          << lineText(v.Description) << " (" << v.Nodes << " node(s))\n";
      }
      d << "\n";
    }
    if (!pa11yNote.empty()) d << "**Pa11y:** " << lineText(pa11yNote) << "\n\n";
    if (!r.Pa11yIssues.empty()) {
      d << "**Pa11y errors** (top 10):\n\n";
      size_t n = std::min(r.Pa11yIssues.size(), kMaxPa11yListed);
      for (size_t i = 0; i < n; ++i) {
        const auto& p = r.Pa11yIssues[i];
        d << "- [" << lineText(p.Type) << "] " << lineCode(p.Code) << " — " << lineText(p.Message)
          << "\n";
      }
      d << "\n";
    }
  }
  // "Nothing found" only where both tools ran on every page; otherwise the notes above say
  // which runs are missing.
  if (!any && allRan) d << "_No extended accessibility issues found._\n\n";
}

void sitespeed(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## ⚡ sitespeed.io Supplement\n\n";
  d << "| URL | TTFB | Fully Loaded | Speed Index | Coach |\n";
  d << "|-----|:----:|:------------:|:-----------:|:-----:|\n";
  std::vector<const audit::AuditResult*> failed;
  for (const auto& r : results) {
    const auto& s = r.Sitespeed;
    if (r.SitespeedRun.State == audit::ToolState::Skipped) {
      d << "| " << cellCode(r.URL) << " | skipped | skipped | skipped | skipped |\n";
      continue;
    }
    if (r.SitespeedRun.State == audit::ToolState::Failed) {
      d << "| " << cellCode(r.URL) << " | N/A | N/A | N/A | N/A |\n";
      failed.push_back(&r);
      continue;
    }
    d << "| " << cellCode(r.URL) << " | " << cellText(s.TTFB) << " | " << cellText(s.FullyLoaded)
      << " | " << cellText(s.SpeedIndex) << " | " << IntScoreText(ShownCoachScore(s)) << " |\n";
  }
  d << "\n";
  for (const auto* r : failed) {
    d << "- " << lineCode(r->URL) << ": sitespeed.io " << lineText(notRunText(r->SitespeedRun))
      << "\n";
  }
  if (!failed.empty()) d << "\n";
}

void siteOne(Doc& d, const audit::SiteOneResult& so) {
  d << "## 🔗 SiteOne Crawler\n\n";
  if (!so.Error.empty()) {
    d << "> *Not run or unavailable: " << lineText(so.Error) << "*\n\n";
    return;
  }
  d << "**Total:** " << so.TotalURLs << " &nbsp; **Broken:** " << so.BrokenLinks
    << " &nbsp; **Redirects:** " << so.Redirects << "\n\n";
  if (so.Issues.empty()) return;
  d << "| URL | Severity | Message |\n";
  d << "|-----|:--------:|--------|\n";
  for (const auto& i : so.Issues) {
    d << "| " << cellCode(i.URL) << " | " << cellText(i.Severity) << " | " << cellText(i.Message)
      << " |\n";
  }
  d << "\n";
}

void legendAndFooter(Doc& d) {
  d << "## Legend\n";
  d << "- 🟢 90–100 : Excellent\n";
  d << "- 🟠 50–89  : Needs improvement\n";
  d << "- 🔴 0–49   : Critical\n\n---\n";
  d << "*Generated by korvane-web-audit · Powered by Google Lighthouse & Screaming Frog*\n";
}

}  // namespace

Status GenerateMarkdown(const SiteReport& report) {
  const config::Config& cfg = report.Cfg;
  const auto& results = report.Pages;
  const auto& siteData = report.Site;
  Doc d;
  facts(d, report);
  loginNotice(d, results);
  if (report.Budget) budgetSection(d, *report.Budget);
  const auto devices = ShownDevices(report);
  averagesTable(d, report);
  fixFirst(d, report.Findings);
  d << TrendMarkdown(report.History);
  if (report.Changes) {
    d << ChangesMarkdown(*report.Changes);
  } else if (report.NoComparableBaseline) {
    d << NoComparableRunMarkdown();
  }
  scoresPerPage(d, results, devices);
  coreWebVitals(d, results, devices);
  opportunities(d, results, devices);
  failingChecks(d, results, devices);
  // The flows after the pages' Lighthouse sections; nothing at all without flows.
  d << FlowsMarkdown(report);
  security(d, cfg, siteData);
  accessibility(d, results);
  sitespeed(d, results);
  siteOne(d, siteData.SiteOne);
  legendAndFooter(d);
  // Built whole before anything touches the disk: the write is the only step that can fail.
  return platform::WriteFile(platform::JoinPath({cfg.ReportDir, "summary.md"}), d.text(), 0644);
}

}  // namespace kwa::report
