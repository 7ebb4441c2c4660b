#include "report/markdown.h"

#include <algorithm>
#include <string_view>

#include "audit/observatory.h"
#include "platform/files.h"
#include "report/rules.h"

namespace kwa::report {
namespace {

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
std::string Cell(const std::string& mark, const std::string& text) {
  return mark + " " + text;
}

void Facts(Doc& d, const config::Config& cfg, size_t pages, const std::string& method) {
  d << "# Web Audit Report — " << cfg.Domain << "\n\n";
  d << "**Date       :** " << cfg.AuditDate << "  \n";
  d << "**Site       :** " << cfg.BaseURL << "  \n";
  d << "**Pages      :** " << static_cast<int64_t>(pages) << "  \n";
  d << "**Discovery  :** " << method << "  \n";
  d << "**Lighthouse :** v" << ShownVersion(cfg.LHVersion) << "  \n";
  d << "**Categories :** " << cfg.Categories << "\n\n";
}

void Averages(Doc& d, int64_t perf, int64_t seo, int64_t acc, int64_t bp) {
  d << "## Averages\n\n";
  d << "| Performance | SEO | Accessibility | Best Practices |\n";
  d << "|:-----------:|:---:|:-------------:|:--------------:|\n";
  d << "|";
  for (int64_t v : {perf, seo, acc, bp}) d << " " << Cell(scoreDot(v), IntScoreText(v)) << " |";
  d << "\n\n";
}

void ScoresPerPage(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## Scores per page\n\n";
  d << "| URL | Status | Indexability | Words | Title | Meta Desc | Viewport | Perf | SEO | A11y "
       "| BP |\n";
  d << "|-----|:------:|:------------:|:-----:|:-----:|:---------:|:--------:|:----:|:---:|:----:"
       "|:--:|\n";
  for (const auto& r : results) {
    d << "| `" << r.URL << "` | " << r.StatusCode << " | " << r.Indexability << " | " << r.WordCount
      << " | " << r.TitleLength << " | " << r.MetaDesc << " | " << r.HasViewport << " | "
      << Cell(scoreDot(r.Performance), r.PerfStr()) << " | " << Cell(scoreDot(r.SEO), r.SEOStr())
      << " | " << Cell(scoreDot(r.Accessibility), r.AccStr()) << " | "
      << Cell(scoreDot(r.BestPractices), r.BPStr()) << " |\n";
  }
}

void CoreWebVitals(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "\n## Core Web Vitals\n\n";
  d << "| URL | LCP | CLS | FCP | TBT | Speed Index | TTI | Page Weight |\n";
  d << "|-----|:---:|:---:|:---:|:---:|:-----------:|:---:|:-----------:|\n";
  for (const auto& r : results) {
    d << "| `" << r.URL << "` | " << r.LCP << " | " << r.CLS << " | " << r.FCP << " | " << r.TBT
      << " | " << r.SI << " | " << r.TTI << " | " << r.PageWeight << " |\n";
  }
}

void Opportunities(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "\n## Top Optimisation Opportunities\n\n";
  bool any = false;
  for (const auto& r : results) {
    if (r.Opportunities.empty()) continue;
    any = true;
    d << "### `" << r.URL << "`\n\n";
    for (const auto& o : r.Opportunities) d << "- **" << o.Title << "** — " << o.Value << "\n";
    d << "\n";
  }
  if (!any) d << "_No critical opportunities detected._\n\n";
}

void FailingChecks(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## Quality Issues (Failing Checks)\n\n";
  bool any = false;
  for (const auto& r : results) {
    if (r.FailingChecks.empty()) continue;
    any = true;
    d << "### `" << r.URL << "`\n\n";
    for (const auto& check : r.FailingChecks) d << "- ❌ " << check << "\n";
    d << "\n";
  }
  if (!any) d << "_All checks passed._\n\n";
}

void Security(Doc& d, const config::Config& cfg, const audit::SiteAuditData& site) {
  d << "## 🔒 Security Analysis\n\n";

  d << "### Mozilla HTTP Observatory\n\n";
  const auto& obs = site.Observatory;
  if (!obs.Error.empty()) {
    d << "> *Not run or unavailable: " << obs.Error << "*\n\n";
  } else if (!obs.Grade.empty()) {
    d << "**Grade:** " << obs.Grade << " &nbsp; **Score:** " << obs.Score << "/100\n\n";
    d << "Full report: " << audit::ObservatoryReportURL(cfg.Domain) << "\n\n";
  } else {
    d << "> *Not run or unavailable*\n\n";
  }

  d << "### OWASP ZAP Baseline Scan\n\n";
  const auto& zap = site.ZAP;
  if (!zap.Error.empty()) {
    d << "> *Not run or unavailable: " << zap.Error << "*\n\n";
  } else if (!zap.Alerts.empty()) {
    d << "| Risk | Alert | Count |\n";
    d << "|:----:|-------|:-----:|\n";
    for (const auto& a : zap.Alerts)
      d << "| " << a.Risk << " | " << a.Name << " | " << a.Count << " |\n";
    d << "\n";
  } else {
    d << "_No alerts found._\n\n";
  }
}

void Accessibility(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## ♿ Extended Accessibility\n\n";
  bool any = false;
  for (const auto& r : results) {
    if (r.AxeViolations.empty() && r.Pa11yIssues.empty()) continue;
    any = true;
    d << "### `" << r.URL << "`\n\n";
    if (!r.AxeViolations.empty()) {
      d << "**axe-core violations** (top 5):\n\n";
      size_t n = std::min(r.AxeViolations.size(), kMaxAxeListed);
      for (size_t i = 0; i < n; ++i) {
        const auto& v = r.AxeViolations[i];
        d << "- `" << v.ID << "` [" << v.Impact << "] — " << v.Description << " (" << v.Nodes
          << " node(s))\n";
      }
      d << "\n";
    }
    if (!r.Pa11yIssues.empty()) {
      d << "**Pa11y errors** (top 10):\n\n";
      size_t n = std::min(r.Pa11yIssues.size(), kMaxPa11yListed);
      for (size_t i = 0; i < n; ++i) {
        const auto& p = r.Pa11yIssues[i];
        d << "- [" << p.Type << "] `" << p.Code << "` — " << p.Message << "\n";
      }
      d << "\n";
    }
  }
  if (!any) d << "_No extended accessibility issues found or tools not run._\n\n";
}

void Sitespeed(Doc& d, const std::vector<audit::AuditResult>& results) {
  d << "## ⚡ sitespeed.io Supplement\n\n";
  d << "| URL | TTFB | Fully Loaded | Speed Index | Coach |\n";
  d << "|-----|:----:|:------------:|:-----------:|:-----:|\n";
  for (const auto& r : results) {
    const auto& s = r.Sitespeed;
    d << "| `" << r.URL << "` | " << s.TTFB << " | " << s.FullyLoaded << " | " << s.SpeedIndex
      << " | " << IntScoreText(ShownCoachScore(s)) << " |\n";
  }
  d << "\n";
}

void SiteOne(Doc& d, const audit::SiteOneResult& so) {
  d << "## 🔗 SiteOne Crawler\n\n";
  if (!so.Error.empty()) {
    d << "> *Not run or unavailable: " << so.Error << "*\n\n";
    return;
  }
  d << "**Total:** " << so.TotalURLs << " &nbsp; **Broken:** " << so.BrokenLinks
    << " &nbsp; **Redirects:** " << so.Redirects << "\n\n";
  if (so.Issues.empty()) return;
  d << "| URL | Severity | Message |\n";
  d << "|-----|:--------:|--------|\n";
  for (const auto& i : so.Issues) {
    d << "| `" << i.URL << "` | " << i.Severity << " | " << i.Message << " |\n";
  }
  d << "\n";
}

void LegendAndFooter(Doc& d) {
  d << "## Legend\n";
  d << "- 🟢 90–100 : Excellent\n";
  d << "- 🟠 50–89  : Needs improvement\n";
  d << "- 🔴 0–49   : Critical\n\n---\n";
  d << "*Generated by korvane-web-audit · Powered by Google Lighthouse & Screaming Frog*\n";
}

}  // namespace

Status GenerateMarkdown(config::Config cfg, const std::vector<audit::AuditResult>& results,
                        audit::SiteAuditData siteData, int64_t avgPerf, int64_t avgSEO,
                        int64_t avgAcc, int64_t avgBP, const std::string& method) {
  Doc d;
  Facts(d, cfg, results.size(), method);
  Averages(d, avgPerf, avgSEO, avgAcc, avgBP);
  ScoresPerPage(d, results);
  CoreWebVitals(d, results);
  Opportunities(d, results);
  FailingChecks(d, results);
  Security(d, cfg, siteData);
  Accessibility(d, results);
  Sitespeed(d, results);
  SiteOne(d, siteData.SiteOne);
  LegendAndFooter(d);
  // Built whole before anything touches the disk: the write is the only step that can fail.
  return platform::WriteFile(platform::JoinPath({cfg.ReportDir, "summary.md"}), d.text(), 0644);
}

}  // namespace kwa::report
