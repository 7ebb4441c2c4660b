#pragma once
/// The records that carry every measurement from the audit tools to the report writers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "config/config.h"
#include "platform/reading.h"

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
  bool HasRun() const { return State == ToolState::Ran; }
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

/// One Lighthouse measurement of a page: the number (Lighthouse's numericValue: times in
/// milliseconds, CLS unitless, the page weight in bytes; none where the report had none) and,
/// beside it, Lighthouse's own wording of it (its displayValue, "2.5 s"), which the reports
/// show as it came; none when the report gave no wording.
struct Metric {
  std::optional<double> Value;
  std::optional<std::string> Shown;
  bool operator==(const Metric&) const = default;
};

/// The page's measurements of one Lighthouse run.
struct PageMetrics {
  Metric LCP, CLS, FCP, TBT, SI, TTI, PageWeight;
  bool operator==(const PageMetrics&) const = default;
};

/// The four category scores of one run as whole numbers, as the reports show them.
struct CategoryScores {
  std::optional<int64_t> Performance, SEO, Accessibility, BestPractices;
  bool operator==(const CategoryScores&) const = default;
};

/// The lowest and highest score of one category over a page's runs (--runs).
struct ScoreRange {
  int64_t Min = 0;
  int64_t Max = 0;
};
/// None when no run scored the category.
std::optional<ScoreRange> RangeOf(const std::vector<CategoryScores>& runs,
                                  std::optional<int64_t> CategoryScores::*category);

/// One thing a finding points at on a page: a resource's address (its cache-busting query and
/// fragment taken out, so one file is one item on every page) or an element's selector, with
/// what fixing it there would save where the tool says.
struct FindingItem {
  std::string Target;
  std::optional<double> SavingsMs;
  std::optional<double> SavingsBytes;
  bool operator==(const FindingItem&) const = default;
};

/// A Lighthouse audit that did not pass on the page, with what it points at. Every failing
/// audit a category scores or lists is kept here, not only those the per-page sections show.
struct LighthouseFinding {
  std::string ID;
  std::string Title;
  /// The key of the first category that lists the audit ("performance", "accessibility",
  /// "seo", "best-practices"); "" when none does.
  std::string Category;
  double Score = 0;   ///< the audit's score, 0 to 1
  double Weight = 0;  ///< its largest weight in the categories that list it
  /// The older audits this insight replaces (its "replacesAudits"), which report the same
  /// problem a second time.
  std::vector<std::string> Replaces;
  /// What fixing it would save on this page: time (ms) and bytes, where the report says.
  std::optional<double> SavingsMs;
  std::optional<double> SavingsBytes;
  std::vector<FindingItem> Items;
  bool operator==(const LighthouseFinding&) const = default;
};

struct AxeViolation {
  std::string ID;
  std::string Impact;
  std::string Description;
  int64_t Nodes = 0;
  std::string Help{};                  ///< axe's short wording of the rule
  std::vector<std::string> Targets{};  ///< each failing element's selector
};

struct Pa11yIssue {
  std::string Code;
  std::string Type;
  std::string Message;
  std::string Selector{};  ///< the element it is about; "" when pa11y named none
};

/// What pa11y reported: every issue (errors first; the per-page sections list the first 20)
/// and the number of errors in all.
struct Pa11yFindings {
  std::vector<Pa11yIssue> Issues;
  int64_t Errors = 0;
};

/// One piece of the sitespeed.io coach's advice about a page.
struct CoachAdvice {
  std::string ID;
  std::string Title;
  int64_t Score = 0;                   ///< 0 to 100
  std::vector<std::string> Offending;  ///< the resources it names
  /// The coach's own heading it is under: "performance", "bestpractice", "privacy", ...
  std::string Category{};
  bool operator==(const CoachAdvice&) const = default;
};

/// Three empty texts and a zero coach score: sitespeed.io was not run.
struct SitespeedMetrics {
  std::string TTFB;
  std::string FullyLoaded;
  std::string SpeedIndex;
  int64_t CoachScore = 0;
  /// The coach's advice that did not score full marks, where sitespeed.io wrote it.
  std::vector<CoachAdvice> Advice{};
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
  std::string PluginID{};           ///< ZAP's id of the rule that raised it; "" when not given
  std::vector<std::string> URLs{};  ///< the addresses of its instances
};

struct ZAPResult {
  std::vector<ZAPAlert> Alerts;
  std::string Error;
};

struct SiteOneIssue {
  std::string URL;
  std::string Severity;
  std::string Message;
  std::string Source{};  ///< the page linking to URL, where the crawler's output names it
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

/// What Lighthouse gave for a page on one device. A page holds one per device of the run.
struct LighthouseRun {
  /// The form factor it was measured as.
  config::Device Device = config::Device::Mobile;
  Score Performance = NotAvailable();
  Score SEO = NotAvailable();
  Score Accessibility = NotAvailable();
  Score BestPractices = NotAvailable();
  PageMetrics Metrics;
  std::vector<Opportunity> Opportunities;
  std::vector<std::string> FailingChecks;
  /// The audits behind FailingChecks, by Lighthouse id and title, in the same order.
  std::vector<AuditRef> FailingAudits;
  /// Every audit that did not pass, with its items and savings: what the findings are made of.
  std::vector<LighthouseFinding> Findings{};
  /// Every run's scores when the page was measured more than once (--runs); the other members
  /// are those of the representative run.
  std::vector<CategoryScores> Runs;
  /// The version Lighthouse wrote into this page's report, or "" when none was read. The
  /// reports name the version that measured the pages, and asking the program for it would
  /// cost a second start of Lighthouse on every run.
  std::string LighthouseVersion;
  /// Lighthouse ran and its report was read. Without it the empty opportunity and check
  /// lists mean "not audited", not "nothing found".
  bool Audited = false;
};

/// A whole number of the page's facts, and its indexability (true: indexable). The crawl gives
/// them as values; another crawler's export and a page list give them as text, which is kept
/// as it came beside the value read from it.
using WholeFact = platform::Reading<int64_t>;
using IndexFact = platform::Reading<bool>;

/// What is known of the page itself: from the crawl (status, indexability, words, title
/// length) and from Lighthouse's audits of the page (meta description, viewport: passed or
/// not, none when the audit gave no score).
struct PageFacts {
  WholeFact StatusCode;
  IndexFact Indexability;
  WholeFact WordCount;
  WholeFact TitleLength;
  std::optional<bool> MetaDesc;
  std::optional<bool> HasViewport;
};

/// One audited page: its facts, its Lighthouse run on each device and the per-page tools' runs
/// (axe, pa11y and sitespeed.io run once a page, whatever the devices).
struct AuditResult {
  std::string URL;
  std::string SafeName;
  PageFacts Facts;
  /// On the run's first device: the only one a one-device run has, and the one every reader
  /// that shows a single value per page reads.
  LighthouseRun Lighthouse;
  /// On each further device of the run, in the run's order; empty with one device.
  std::vector<LighthouseRun> OtherDevices{};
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
  /// The request ended at a login page (see pipeline/login): the results are the login
  /// page's, not this page's.
  bool RedirectedToLogin = false;
  /// The record holds every finding its tools reported. False for a page read back from a
  /// journal written before findings were kept: it has no Lighthouse findings, no coach
  /// advice and at most 20 pa11y issues, so those tools' silence there proves nothing.
  bool FindingsKept = true;

  /// Every device's run, the first device first.
  std::vector<const LighthouseRun*> LighthouseRuns() const;
  /// The run on `d`; none when the page was not measured on it.
  const LighthouseRun* LighthouseOn(config::Device d) const;

  /// The first device's category scores by the averages' rule (ScoreForAverages).
  int64_t PerfNum() const;
  int64_t SEONum() const;
  int64_t AccNum() const;
  int64_t BPNum() const;
};

/// The page's run on `d` in a run that measured `devices`, in order: with one device (or none
/// named) the page's only run, whatever device its record names (a record of an earlier
/// version names none); with several, its own run for the first device and the entry of
/// OtherDevices naming `d` for another. None when the page was not measured on `d`.
const LighthouseRun* LighthouseRunOn(const AuditResult& page, config::Device d,
                                     std::span<const config::Device> devices);

/// The stem of a device's Lighthouse report files (<stem>.report.html, .json, .pdf): the page's
/// SafeName when the page was measured on one device, "<SafeName>.<device>" when on several,
/// so both devices' reports live side by side in the folder.
std::string ReportStem(const AuditResult& page, const LighthouseRun& run);

/// pa11y issues the per-page sections list (and results.json and the comparison read): the
/// first 20, errors first. The record keeps every issue for the findings.
inline constexpr size_t kPa11yListed = 20;
std::span<const Pa11yIssue> ListedPa11yIssues(const AuditResult& page);

/// The two score rules. They differ on purpose and have one name each:
///  - ScoreForAverages, the rule of the averages: 100·f truncated toward zero, -1 unless a
///    number from 0 to 1;
///  - ShownScore, the rule of every score a report shows: 100·f rounded half to even (the
///    "%.0f" the writers print), none unless a number from 0 to 1. Comparisons and budgets
///    use it too, so what they judge is what the reader sees.
int64_t ScoreForAverages(const Score& score);
std::optional<int64_t> ShownScore(const Score& score);

/// The shown scores of a run's four categories.
CategoryScores ShownScores(const LighthouseRun& run);

/// The "%.0f" rendering the tool runners keep their numbers in (sitespeed.io's times, the
/// Observatory's score): nearest whole number, exact halves to the even neighbour.
std::string FormatWhole(double v);

}  // namespace kwa::audit
