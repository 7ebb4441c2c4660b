#pragma once
/// Findings and their groups. A finding is one problem one tool reported on one page; a group
/// is one problem across the site: the same rule on many pages, and the same problem named by
/// several tools, merged by explicit tables (never by titles). Groups carry a fingerprint that
/// stays the same from run to run, a severity on one scale for every tool, and a rank that puts
/// the fix worth most first. Everything here is a plain function of a run's results.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::findings {

/// One scale for every tool, axe's own, worst first.
enum class Severity { Critical = 0, Serious = 1, Moderate = 2, Minor = 3 };
inline constexpr Severity kSeverities[] = {Severity::Critical, Severity::Serious,
                                           Severity::Moderate, Severity::Minor};
/// "critical", "serious", "moderate", "minor".
const char* SeverityName(Severity s);
std::optional<Severity> SeverityFromName(std::string_view name);

/// What a group is about.
enum class Area { Performance = 0, Accessibility, SEO, BestPractices, Security, Links };
inline constexpr Area kAreas[] = {Area::Performance,   Area::Accessibility, Area::SEO,
                                  Area::BestPractices, Area::Security,      Area::Links};
/// "performance", "accessibility", "seo", "best-practices", "security", "links".
const char* AreaKey(Area a);
/// "Performance", "Accessibility", "SEO", "Best Practices", "Security", "Links".
const char* AreaName(Area a);
std::optional<Area> AreaFromKey(std::string_view key);

/// The tools that report findings, in the order the outputs list them.
enum class Tool { Lighthouse = 0, Axe, Pa11y, Sitespeed, ZAP, SiteOne };
inline constexpr Tool kTools[] = {Tool::Lighthouse, Tool::Axe, Tool::Pa11y,
                                  Tool::Sitespeed,  Tool::ZAP, Tool::SiteOne};
/// "lighthouse", "axe", "pa11y", "sitespeed", "zap", "siteone".
const char* ToolKey(Tool t);
/// "Lighthouse", "axe", "pa11y", "sitespeed.io", "ZAP", "SiteOne".
const char* ToolName(Tool t);
std::optional<Tool> ToolFromKey(std::string_view key);

/// A group's standing against the baseline run.
///   Unknown:    no comparable baseline, one written before findings were kept, or (for a
///               group of the baseline not seen now) a page or tool that was not measured again;
///   New:        not in the baseline;
///   Persisting: in both;
///   Fixed:      in the baseline, gone now, and every page it was on measured again by a tool
///               that reported it.
enum class Status { Unknown = 0, New, Persisting, Fixed };
/// "unknown", "new", "persisting", "fixed".
const char* StatusName(Status s);
std::optional<Status> StatusFromName(std::string_view name);

/// One problem one tool reported on one page (a group's member).
struct Member {
  Tool Source = Tool::Lighthouse;
  std::string Rule;  ///< the tool's own id: audit id, axe rule, pa11y code, ZAP plugin, ...
  size_t Page = 0;   ///< index into the group's Pages
  std::vector<std::string> Items;  ///< resources or elements it points at on that page
  std::optional<double> SavingsMs;
  std::optional<double> SavingsBytes;
  /// The device of a Lighthouse finding; none for the other tools'.
  std::optional<config::Device> Device{};
};

/// A resource or element of a group and on how many of the group's pages it shows.
struct GroupItem {
  std::string Target;
  int64_t Pages = 0;
};

/// A waiver that matched a group (see waivers.h).
struct WaiverMatch {
  size_t Entry = 0;  ///< 1 for the file's first waiver
  std::string Reason;
  std::string Expires;   ///< "YYYY-MM-DD"
  bool Expired = false;  ///< an expired waiver is shown but the group counts again
};

struct Group {
  /// 16 hex digits, a hash of Key: the group's name from run to run.
  std::string Fingerprint;
  /// The problem's name after the merge tables: "a11y:color-contrast" for Lighthouse's audit,
  /// axe's rule and the pa11y codes of that rule alike; "lighthouse:<audit>", "axe:<rule>",
  /// "pa11y:<code>", "zap:<plugin>", "link:<address>", "coach:<advice>" otherwise.
  std::string Key;
  std::string Title;
  Area Category = Area::Performance;
  Severity Level = Severity::Minor;  ///< the worst of its members'
  std::vector<Tool> Tools;           ///< in kTools order
  /// The devices Lighthouse reported it on, in the run's order; empty when Lighthouse did not
  /// report it (the other tools run once a page or once a site, on no device of the run's).
  /// Not part of the fingerprint: a problem seen on both devices is one group.
  std::vector<config::Device> Devices{};
  std::vector<std::string> Pages;  ///< in the run's page order
  std::vector<GroupItem> Items;    ///< most pages first, then by target
  /// Summed over the members that gave one; none when no member did.
  std::optional<double> SavingsMs;
  std::optional<double> SavingsBytes;
  std::vector<Member> Members;
  double Rank = 0;  ///< higher first; see RankOf
  Status State = Status::Unknown;
  std::optional<WaiverMatch> Waiver;

  /// Waived by a waiver that has not expired: shown, not counted against budgets.
  bool Waived() const { return Waiver.has_value() && !Waiver->Expired; }
};

/// A group of the baseline run as its results.json kept it: what the status is decided on.
struct BaselineGroup {
  std::string Fingerprint;
  std::string Key;
  std::string Title;
  Area Category = Area::Performance;
  Severity Level = Severity::Minor;
  std::vector<Tool> Tools;
  std::vector<std::string> Pages;
  /// The devices Lighthouse saw it on in the baseline; empty when none did or the baseline did
  /// not say (written before devices were kept).
  std::vector<config::Device> Devices{};
};

/// Every group of a site's run, ranked.
struct Findings {
  std::vector<Group> Groups;  ///< best fix first
  /// The pages some tool reported on: what "pages affected of pages audited" counts against.
  /// A page measured on several devices counts once.
  int64_t PagesAudited = 0;
  /// The devices the run measured, in its order; the texts name a group's devices only when
  /// there are several. Empty: a run of one device.
  std::vector<config::Device> Devices{};
  /// The statuses were decided against a baseline that kept its findings. False: every
  /// status is Unknown and a limit on new findings is not measured.
  bool StatusMeasured = false;
  /// Groups of the baseline not seen now: Fixed, or Unknown where a page or tool was not
  /// measured again (never fixed then).
  std::vector<BaselineGroup> Gone;
  std::vector<Status> GoneStatus;  ///< beside Gone
  /// One line per expired waiver that matched, naming it ("waiver 2 (... ) expired on ...").
  std::vector<std::string> Warnings;
};

}  // namespace kwa::findings
