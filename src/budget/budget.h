#pragma once
/// The budget file (--budget FILE): a JSON list of rules, each a set of limits on the pages it
/// matches and on the site. The file is read and checked whole before any site runs, so a
/// typing error is refused at once instead of after an hour of audits; a budget that loads is
/// one the checker can apply without a further error.

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/flow.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::budget {

/// How a failed limit counts: an error fails the run (exit status 2), a warning is only shown.
enum class Level { Error, Warn };

/// "error" or "warn", as written in the budget file and in the outputs.
const char* LevelName(Level level);

/// The keys a rule may hold, each group in the order the checker and the outputs use.
inline constexpr const char* kScoreKeys[] = {"performance", "seo", "accessibility",
                                             "best-practices"};
inline constexpr const char* kMetricKeys[] = {"lcp", "fcp",        "tbt",       "cls",
                                              "tti", "speedIndex", "pageWeight"};
/// The metrics a flow rule may limit: a page's, and interaction to next paint, which only a
/// timespan over a flow's interactions measures.
inline constexpr const char* kFlowMetricKeys[] = {"lcp", "fcp",        "tbt",        "cls",
                                                  "tti", "speedIndex", "pageWeight", "inp"};
inline constexpr const char* kAxeKeys[] = {"critical", "serious", "moderate", "minor", "total"};
inline constexpr const char* kZapRiskKeys[] = {"High", "Medium", "Low", "Informational"};

/// The keys of "maxFindings" and "maxNewFindings" in the order the checker and the outputs
/// use: "total", each severity ("critical" ... "minor"), each area ("performance" ...
/// "links"), then each area with each severity ("accessibility.serious").
std::span<const char* const> FindingKeys();

/// The HTTP Observatory's grades from best to worst.
inline constexpr const char* kObservatoryGrades[] = {"A+", "A",  "A-", "B+", "B",  "B-", "C+",
                                                     "C",  "C-", "D+", "D",  "D-", "F"};

/// The position of `grade` on the Observatory's scale (0 for "A+", 12 for "F"), or nullopt
/// when it is not one of its grades. Letter case is ignored.
std::optional<size_t> GradeRank(std::string_view grade);

/// One limit: the key under its group ("minScore.performance") and the bound.
struct Limit {
  std::string Key;
  double Value = 0;
};

struct Rule {
  size_t Number = 0;  ///< 1 for the first rule of the file; the outputs name rules by it
  std::string Match;  ///< the pattern as written; empty when the rule has none
  /// Tried on each page address with a partial match (the pattern may match anywhere in the
  /// address; anchor it with ^ and $ to match whole addresses). Null: every page.
  std::shared_ptr<const RE2> Pattern;
  Level Severity = Level::Error;
  /// A limit on a check that did not run passes instead of failing as "not measured".
  bool AllowMissing = false;
  /// The device whose Lighthouse results the rule's Lighthouse limits (scores, metrics, score
  /// drops) and finding limits are held to; none: every device the run measures, one check
  /// each. The tools that run once a page (axe, pa11y) and the site checks have no device.
  std::optional<config::Device> Device;

  /// Page limits: "minScore.*", "maxMetric.*", "maxAxe.*", "maxScoreDrop.*" and
  /// "maxPa11yErrors".
  std::vector<Limit> PageLimits;
  /// Site limits: "maxZapAlerts.*" and "maxBrokenLinks".
  std::vector<Limit> SiteLimits;
  /// The lowest Observatory grade accepted, in the scale's spelling ("A+" ... "F").
  std::optional<std::string> MinObservatoryGrade;
  /// Limits on the finding groups across the site: "maxFindings.*" and "maxNewFindings.*",
  /// counted over the groups with a page the rule matches. Tried once per site, with the site
  /// limits.
  std::vector<Limit> FindingLimits;

  /// The flow the rule holds to: a flow's file name or its recording's title, matched whole
  /// and with letter case (a name differing in case is refused at start, so it is no silent
  /// miss). None: a page rule. A flow rule has no page, site or finding limit.
  std::optional<std::string> Flow;
  /// The measured step of the flow it holds to, from 1; none: every measured step whose mode
  /// measures a limit.
  std::optional<size_t> Step;
  /// A flow rule's limits: "minScore.*" and "maxMetric.*" (with "maxMetric.inp"), in the order
  /// of the keys, each tried on the steps whose mode measures it.
  std::vector<Limit> FlowLimits;

  bool Matches(std::string_view url) const;
  /// Whether the rule holds to `recording`: its file name or its title is the rule's flow.
  bool NamesFlow(const audit::FlowRecording& recording) const {
    return Flow && (*Flow == recording.Name || *Flow == recording.Title);
  }
  bool HasSiteLimits() const {
    return !SiteLimits.empty() || MinObservatoryGrade.has_value() || !FindingLimits.empty();
  }
};

struct Budget {
  std::string File;  ///< the path as given on the command line
  std::vector<Rule> Rules;
};

/// Reads the budget at `path`. Every refusal names the file and, where there is one, the rule
/// and the key: `budget b.json: rule 2, minScore.seo: must be a number from 0 to 100, got 120`.
Result<Budget> LoadBudget(const std::string& path);

/// Reads a budget from its text; `file` names it in messages and in the outcome.
Result<Budget> ParseBudget(std::string_view text, const std::string& file);

/// Refuses a budget with a rule naming a device the run does not measure (`devices`, as
/// given by `preset`, the --preset text): such a rule could only ever fail as "not measured",
/// which a user who mistyped the preset wants to hear before the audits, not after them.
/// `budget b.json: rule 2, device: "desktop" is not measured by this run (--preset mobile)`.
Status CheckDevices(const Budget& budget, std::span<const config::Device> devices,
                    std::string_view preset);

}  // namespace kwa::budget
