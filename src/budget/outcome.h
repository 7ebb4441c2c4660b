#pragma once
/// The outcome of a budget on one site: every limit tried on every page it applies to, and on
/// the site, with what was measured. The reports, junit.xml and results.json all read it.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audit/flow.h"
#include "budget/budget.h"
#include "config/config.h"

namespace kwa::budget {

/// A limit or a measured value: a number, or a text (an Observatory grade).
using Quantity = std::variant<double, std::string>;

/// A measured step of a flow, as an assertion on it names it.
struct FlowPlace {
  std::string File;   ///< the recording's file name
  std::string Title;  ///< the recording's title (its file name when it has none)
  size_t Step = 0;    ///< the measured step, from 1
  audit::FlowMode Mode = audit::FlowMode::Navigation;
  /// The recorder steps it covers: "steps 3–5 (click, change, keyDown)" (RecorderStepsText).
  std::string RecorderSteps;
  bool operator==(const FlowPlace&) const = default;
};

/// One limit tried on one page, on one measured step of a flow, or on the site.
struct Assertion {
  std::optional<std::string> Page;  ///< the page address; none for a flow's or the site's limit
  /// The flow's measured step; none for a page's or the site's limit.
  std::optional<FlowPlace> Flow;
  size_t Rule = 0;  ///< the rule's number, from 1
  /// The device whose results were held to the limit, on a run that measured several; none
  /// on a run of one device (its outputs name no device) and for a limit no device has (axe,
  /// pa11y, the site checks, the finding limits of a rule without a device).
  std::optional<config::Device> Device;
  std::string Key;  ///< "minScore.performance", "minObservatoryGrade", ...
  Quantity Limit;
  /// What was measured; none when the check did not run or gave no value ("not measured").
  std::optional<Quantity> Actual;
  Level Severity = Level::Error;
  bool Passed = false;
  /// For people: why nothing was measured ("axe skipped: --skip"); empty when measured.
  std::string Why;

  bool NotMeasured() const { return !Actual.has_value(); }
};

struct Outcome {
  std::string File;  ///< the budget file as given on the command line
  std::vector<Assertion> Assertions;
  /// Rules with page limits whose pattern matched none of the site's pages: they checked
  /// nothing, which a user who mistyped a pattern wants to hear about.
  std::vector<size_t> UnmatchedRules;
  /// The site limits were not tried in this folder: a shard that left the site-wide checks
  /// to shard 1 (the merge of the shards tries them).
  bool SiteLimitsElsewhere = false;
  /// Why the site was not audited at all (unreachable, every page left out): set, the
  /// budget fails whatever its assertions say, since nothing was measured against it.
  std::optional<std::string> NotAudited;

  /// Failed assertions of level error; any of them fails the run.
  int64_t Errors() const;
  /// Failed assertions of level warn.
  int64_t Warnings() const;
  /// Assertions that passed only because their rule allows missing values.
  int64_t AllowedMissing() const;
  bool Passed() const { return Errors() == 0 && !NotAudited; }
  /// Every limit was measured and met: no error, no warning, no rule that matched no page,
  /// nothing passed unmeasured and nothing left to another folder. Only then does the console
  /// say "Budget passed".
  bool Clean() const {
    return Passed() && Warnings() == 0 && UnmatchedRules.empty() && AllowedMissing() == 0 &&
           !SiteLimitsElsewhere;
  }
};

/// A number as the outputs write it: whole numbers without a point, others with at most three
/// decimals ("2500", "0.125", "903.31").
std::string NumberText(double v);

/// "≥ 90", "≤ 2500 ms", "≤ 0.1", "≥ B": the limit with its direction and unit; "≥ 90 on
/// desktop" for an assertion of one device of several, so every output that names the limit
/// names the device too.
std::string LimitText(const Assertion& a);
/// "72", "3120.5 ms", "C", or "not measured" (with the reason when one is known).
std::string ActualText(const Assertion& a);

/// What an assertion was tried on: the page's address, "site", or a flow's measured step with
/// its mode and the recorder steps it covers:
/// `flow "Search" step 2 (timespan, steps 3–5 (click, change, keyDown))`.
std::string SubjectText(const Assertion& a);

/// The outcome as the `budget` member of results.json:
/// {"file", "passed", "errors", "warnings", "assertions": [{"page" (null for the site and
/// for a flow), "flow" (only on a flow's assertion: {"file", "title", "step", "mode",
/// "recorderSteps"}), "rule", "device" ("mobile" or "desktop", only on an assertion of one device
/// of several), "key", "limit", "actual" (null when not measured), "level", "passed", "reason"
/// ("not measured", only then)}]}. Whole numbers are written as JSON integers.
nlohmann::json BudgetJson(const Outcome& outcome);

}  // namespace kwa::budget
