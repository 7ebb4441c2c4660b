#pragma once
/// The records that carry every measurement from the audit tools to the report writers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kwa::audit {

/// A Lighthouse category score. Only a number is a score; the reports still tell the three
/// kinds apart, so the kind is kept:
///   NoValue  - the report held null or nothing for the category;
///   double   - a fraction from 0 to 1 exactly as Lighthouse wrote it;
///   std::string - a text: "N/A" before anything was read, or any other JSON value as written.
struct NoValue {
  bool operator==(const NoValue&) const = default;
};
using Score = std::variant<NoValue, double, std::string>;

inline const std::string kNA = "N/A";
inline Score NotAvailable() {
  return Score(std::string(kNA));
}
inline bool IsNumber(const Score& s) {
  return std::holds_alternative<double>(s);
}

/// Whether a per-page tool ran. Only a tool that ran has findings worth counting: an empty
/// list from a tool that was skipped, missing, crashed or printed nonsense must never read as
/// "nothing found" in a report.
enum class ToolState { Skipped, Ran, Failed };

struct ToolRun {
  ToolState State = ToolState::Skipped;
  /// Why it did not run: "--skip", "not installed", "timed out after 120 s", ...
  std::string Reason;

  static ToolRun Ran() { return {ToolState::Ran, ""}; }
  static ToolRun Skipped(std::string why) { return {ToolState::Skipped, std::move(why)}; }
  static ToolRun Failed(std::string why) { return {ToolState::Failed, std::move(why)}; }
  bool ran() const { return State == ToolState::Ran; }
  bool operator==(const ToolRun&) const = default;
};

/// "ran", "skipped" or "failed": the state's name in machine-readable output.
const char* ToolStateName(ToolState s);

/// A runner's answer: how the run went and what it found (empty unless it ran).
template <class T>
struct Checked {
  ToolRun Run;
  T Found{};
};

struct Opportunity {
  std::string Title;
  std::string Value;
  std::string ID;  ///< the Lighthouse audit id, for machine-readable output
};

/// A Lighthouse audit named by its id and title.
struct AuditRef {
  std::string ID;
  std::string Title;
  bool operator==(const AuditRef&) const = default;
};

/// The page's measurements as numbers (Lighthouse's numericValue): times in milliseconds, CLS
/// unitless, the page weight in bytes; no value where the report had none.
struct PageMetrics {
  std::optional<double> LCP, FCP, TBT, SpeedIndex, TTI, CLS, PageWeight;
};

/// One Lighthouse run of a page, kept when a page is measured more than once.
struct CategoryScores {
  std::optional<int64_t> Performance, SEO, Accessibility, BestPractices;
};

struct AxeViolation {
  std::string ID;
  std::string Impact;
  std::string Description;
  int64_t Nodes = 0;
};

struct Pa11yIssue {
  std::string Code;
  std::string Type;
  std::string Message;
};

/// What pa11y reported: the issues the reports list (errors first, at most 20) and the number
/// of errors in all, which the list may cut short.
struct Pa11yFindings {
  std::vector<Pa11yIssue> Issues;
  int64_t Errors = 0;
};

/// Three empty texts and a zero coach score: sitespeed.io was not run.
struct SitespeedMetrics {
  std::string TTFB;
  std::string FullyLoaded;
  std::string SpeedIndex;
  int64_t CoachScore = 0;
};

/// What the runner returns when sitespeed.io ran but gave nothing usable.
SitespeedMetrics SitespeedNotMeasured();

struct ObservatoryResult {
  std::string Grade;
  std::string Score;
  std::string Error;
};

struct ZAPAlert {
  std::string Risk;
  std::string Name;
  int64_t Count = 0;
};

struct ZAPResult {
  std::vector<ZAPAlert> Alerts;
  std::string Error;
};

struct SiteOneIssue {
  std::string URL;
  std::string Severity;
  std::string Message;
};

struct SiteOneResult {
  int64_t TotalURLs = 0;
  int64_t BrokenLinks = 0;
  int64_t Redirects = 0;
  std::vector<SiteOneIssue> Issues;
  std::string Error;
};

/// Site-wide results. Each member has one writer (see the pipeline); an all-empty member
/// means the tool was skipped.
struct SiteAuditData {
  ObservatoryResult Observatory;
  ZAPResult ZAP;
  SiteOneResult SiteOne;
};

/// One audited page.
struct AuditResult {
  std::string URL;
  std::string SafeName;
  Score Performance = NotAvailable();
  Score SEO = NotAvailable();
  Score Accessibility = NotAvailable();
  Score BestPractices = NotAvailable();
  std::string StatusCode = kNA;
  std::string Indexability = kNA;
  std::string WordCount = kNA;
  std::string TitleLength = kNA;
  std::string LCP = kNA;
  std::string CLS = kNA;
  std::string FCP = kNA;
  std::string TBT = kNA;
  std::string SI = kNA;
  std::string TTI = kNA;
  std::string PageWeight = kNA;
  std::string MetaDesc = kNA;
  std::string HasViewport = kNA;
  std::vector<Opportunity> Opportunities;
  std::vector<std::string> FailingChecks;
  /// The audits behind FailingChecks, by Lighthouse id and title, in the same order.
  std::vector<AuditRef> FailingAudits;
  PageMetrics Metrics;
  /// Every run's scores when the page was measured more than once (--runs); the record's own
  /// scores and reports are those of the representative run.
  std::vector<CategoryScores> Runs;
  std::vector<AxeViolation> AxeViolations;
  std::vector<Pa11yIssue> Pa11yIssues;
  int64_t Pa11yErrors = 0;  ///< every error pa11y reported, also those past the listed 20
  SitespeedMetrics Sitespeed;
  ToolRun AxeRun;
  ToolRun Pa11yRun;
  ToolRun SitespeedRun;
  std::string ObservatoryGrade;
  std::string ObservatoryScore;
  /// Where the page's request ended after redirects (Lighthouse's final address, else the
  /// crawl's), or "" when not known.
  std::string FinalURL;
  /// The version Lighthouse wrote into this page's report, or "" when none was read. The
  /// reports name the version that measured the pages, and asking the program for it would
  /// cost a second start of Lighthouse on every run.
  std::string LighthouseVersion;
  /// The request ended at a login page (see pipeline/login): the results are the login
  /// page's, not this page's.
  bool RedirectedToLogin = false;
  /// Lighthouse ran and its report was read. Without it the empty opportunity and check
  /// lists mean "not audited", not "nothing found".
  bool Audited = false;

  std::string PerfStr() const;
  std::string SEOStr() const;
  std::string AccStr() const;
  std::string BPStr() const;
  int64_t PerfNum() const;
  int64_t SEONum() const;
  int64_t AccNum() const;
  int64_t BPNum() const;
};

/// Score to text: "N/A" unless a number from 0 to 1; else 100·f rounded half to even ("%.0f").
std::string formatScore(const Score& score);
/// Score to whole number: -1 unless a number from 0 to 1; else 100·f truncated toward zero.
int64_t parseScore(const Score& score);

/// The score as the reports show it, as a number: 100·f rounded half to even, the same
/// whole number formatScore prints; no value unless the score is a number.
std::optional<int64_t> ShownScore(const Score& score);

/// " (68–75)": the lowest and highest score of one category over a page's runs, or "" when
/// the page was measured once or no run scored the category.
std::string SpreadText(const std::vector<CategoryScores>& runs,
                       std::optional<int64_t> CategoryScores::*category);

/// The "%.0f" rendering: nearest whole number, exact halves to the even neighbour.
std::string FormatWhole(double v);

}  // namespace kwa::audit
