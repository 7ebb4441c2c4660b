#pragma once
/// The explicit tables that say when two findings are one problem, and the key and fingerprint
/// a group is known by. Nothing here guesses from titles: a merge is a row of a table, or the
/// report's own word (an insight's "replacesAudits").

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audit/types.h"

namespace kwa::findings {

/// True for a Lighthouse accessibility audit that runs axe's rule of the same id (every audit
/// of Lighthouse 12's accessibility category but the manual checks).
bool SharedWithAxe(std::string_view id);

/// The axe rule a pa11y code certainly reports too ("WCAG2AA.Principle1.Guideline1_4.1_4_3.
/// G18.Fail" → "color-contrast"), or "" when there is none or it is not certain.
std::string_view AxeRuleOfPa11y(std::string_view code);

/// The part of a pa11y code after its standard and guideline: "G18.Fail" of the code above; the
/// whole code when it has not that shape.
std::string_view Pa11yTechnique(std::string_view code);

/// The Lighthouse insights of a run and the older audits each replaces, from every page's
/// findings: an audit replaced by an insight is the same problem reported a second time.
class Replacements {
 public:
  Replacements() = default;
  explicit Replacements(const std::vector<audit::AuditResult>& pages);
  /// The insight that replaces `audit`, or "" when none does. Where two insights name the same
  /// audit, the first by id wins, so the answer does not depend on the pages' order.
  std::string_view InsightOf(std::string_view audit) const;
  void Add(const std::string& insight, const std::string& audit);

 private:
  /// Looked up by a view: a page's findings ask once each, without a copy of the id.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> insightOf_;
};

/// A group's key (see Group::Key) for each tool's finding.
std::string LighthouseKey(std::string_view audit, const Replacements& replaced);
std::string AxeKey(std::string_view rule);
std::string Pa11yKey(std::string_view code);
std::string ZAPKey(const audit::ZAPAlert& alert);
std::string LinkKey(std::string_view target);
std::string CoachKey(std::string_view advice);

/// 16 lower-case hex digits of the 64-bit FNV-1a hash of `key`: the group's name from run to
/// run, the same whichever tool reported it.
std::string FingerprintOf(std::string_view key);

}  // namespace kwa::findings
