#pragma once
/// The earlier run a new run is compared with: read back from that run's results.json into the
/// few things the comparison looks at. The reader is lenient about what it does not need (a
/// missing member reads as "not measured") and strict about the contract: a file that is not
/// JSON, or of another schema version, is refused as a whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/types.h"
#include "compare/flow_baseline.h"
#include "config/config.h"
#include "discovery/page_selection.h"
#include "findings/findings.h"
#include "platform/error.h"

namespace kwa::compare {

/// The results.json schema versions this reader understands: the newest, which the results
/// writer writes, down to the oldest (files written before findings were kept). Files before
/// version 3 measured one device, the one their site.preset names.
inline constexpr int kBaselineSchemaVersion = 3;
inline constexpr int kOldestBaselineSchemaVersion = 1;

/// A category's lowest and highest score over a page's runs.
struct Range {
  int64_t Min = 0;
  int64_t Max = 0;
  bool operator==(const Range&) const = default;
};

/// Per category (performance, seo, accessibility, best-practices) a score and the spread over
/// the page's runs; no value where the run had none.
struct PageScores {
  std::optional<int64_t> Score[4];
  std::optional<Range> Spread[4];
};

/// What Lighthouse gave for a baseline page on one device.
struct BaselineRun {
  config::Device Device = config::Device::Mobile;
  PageScores Scores;
  /// Lighthouse ran: only then do its failing checks mean something.
  bool Audited = false;
  std::vector<audit::AuditRef> FailingChecks;
};

/// A page of the baseline. Its own Lighthouse members (the BaselineRun it is) are the run on
/// the baseline's first device, as in results.json, so a one-device baseline reads as it always
/// did; each further device's run is in OtherDevices.
struct BaselinePage : BaselineRun {
  std::string URL;
  /// None when axe or pa11y did not run on the page (they run once a page, whatever the devices).
  std::optional<std::vector<std::string>> AxeRules;
  std::optional<std::vector<std::string>> Pa11yCodes;
  /// The runs on the baseline's further devices that the page has, in the baseline's order.
  std::vector<BaselineRun> OtherDevices;

  /// The page's run on `d`; none when the baseline did not measure the page on it.
  const BaselineRun* On(config::Device d) const;
};

/// One device's category averages as the baseline's results.json has them.
struct BaselineAverages {
  config::Device Device = config::Device::Mobile;
  std::optional<int64_t> Values[4];
};

/// A ZAP alert as the comparison tells alerts apart: by name and risk.
struct AlertKey {
  std::string Name;
  std::string Risk;
  auto operator<=>(const AlertKey&) const = default;
};

struct Baseline {
  std::string Folder;  ///< the report folder's own name ("example.com_20261214_093000")
  std::string Date;    ///< the run's date as results.json has it (ISO 8601)
  /// The history store the run was read from (its address as it may be printed); "" when it
  /// was read from its report folder.
  std::string FromHistory;
  int64_t Runs = 1;    ///< Lighthouse runs per page
  std::string Domain;  ///< the site's domain as the report folder names it
  /// The devices as given to --preset ("mobile", "mobile,desktop", ...); "" when not said.
  std::string Preset;
  /// The devices the run measured, in its order: site.devices, or for a file written before
  /// devices were listed the one its preset names. Empty when the file names none it knows
  /// (nothing of it is then compared). A baseline made in code measured mobile.
  std::vector<config::Device> Devices{config::Device::Mobile};
  /// The Lighthouse categories, as listed (see SameCategories).
  std::vector<std::string> Categories;
  int64_t ShardIndex = 1;  ///< the slice of the page list the run audited (1 of 1: all of it)
  int64_t ShardCount = 1;
  bool Interrupted = false;  ///< the run was stopped before its last page
  /// How the run chose its pages; none when its results.json does not say (older versions).
  std::optional<discovery::PageSelection> Selection;
  /// The first device's averages.
  std::optional<int64_t> Averages[4];
  /// Every device's averages in the run's order (the first's equal Averages).
  std::vector<BaselineAverages> DeviceAverages;
  std::vector<BaselinePage> Pages;
  std::optional<std::string> ObservatoryGrade;
  /// The alerts when the ZAP scan ran; none when it did not.
  std::optional<std::vector<AlertKey>> ZAPAlerts;
  std::optional<int64_t> BrokenLinks;
  /// The finding groups the run kept; none when its results.json was written before findings
  /// were kept (their statuses are then unknown, never new). Besides the run's own groups it
  /// holds those of its gone groups whose status was unknown: a problem nobody measured as
  /// fixed is still open, and seen again it persists rather than being new.
  std::optional<std::vector<findings::BaselineGroup>> Findings;
  /// The run's user flows (--flow) with their replay on each of its devices; empty when it
  /// had none, and for every file written before flows were kept.
  std::vector<BaselineFlow> Flows;

  /// Whether the run measured `d`.
  bool Measured(config::Device d) const;
};

/// The categories of a --cats value or of a baseline, as a set: trimmed, without empty
/// entries or repeats, sorted ("seo, performance" and "performance,seo" are one set).
std::vector<std::string> CategorySet(std::string_view commaList);
std::vector<std::string> CategorySet(const std::vector<std::string>& list);

/// Reads a results.json text; `folder` names the run in the outcome.
Result<Baseline> ParseBaseline(std::string_view text, std::string folder);

/// Reads <dir>/results.json. Errors name the file and say what is wrong with it.
Result<Baseline> ReadBaseline(const std::string& dir);

/// The report folders of `domain` under `reportsRoot` ("<domain>_YYYYMMDD_HHMMSS") that are
/// older than `timestamp`, newest first.
std::vector<std::string> EarlierRuns(const std::string& reportsRoot, std::string_view domain,
                                     std::string_view timestamp);

}  // namespace kwa::compare
