#pragma once
/// A page record's findings, and the site checks', each one problem one tool reported, with
/// the key of the group it belongs to (merge_tables), its severity and area (severity).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "findings/findings.h"
#include "findings/merge_tables.h"

namespace kwa::findings {

/// Which member's wording names a merged group: the lowest wins (an insight over the audit it
/// replaces, Lighthouse's title over axe's help over pa11y's message, ...).
enum class TitleRank { Insight = 0, Lighthouse, Axe, Pa11y, Coach, ZAP, Link };

/// One finding before grouping.
struct Finding {
  Tool Source = Tool::Lighthouse;
  std::string Rule;  ///< the tool's own id
  std::string Key;   ///< the group's key after the merge tables
  /// The tool's wording (see GroupTitle for pa11y's): a view of the page record's text, or
  /// OwnTitle where the words were made here. A page's findings live only while it is grouped,
  /// and most of them never name their group: the words are not copied for each.
  std::string_view Title;
  std::string OwnTitle;
  TitleRank Rank = TitleRank::Lighthouse;
  Area Category = Area::Performance;
  Severity Level = Severity::Minor;
  std::vector<audit::FindingItem> Items;
  std::optional<double> SavingsMs;
  std::optional<double> SavingsBytes;
  /// The device of a Lighthouse finding; none for the other tools'.
  std::optional<config::Device> Device;

  std::string_view Words() const { return OwnTitle.empty() ? Title : std::string_view(OwnTitle); }
};

/// Whether `tool` ran on `page` and its findings are the page's: never on a page that ended at
/// the login page. ZAP and SiteOne are no page tools: false. Lighthouse: on some device.
bool ToolRanOn(const audit::AuditResult& page, Tool tool);
/// Whether a Lighthouse run of `page` (on one device) ran and its findings are the page's.
bool LighthouseRan(const audit::AuditResult& page, const audit::LighthouseRun* run);
/// Some tool ran on the page (see ToolRanOn).
bool PageMeasured(const audit::AuditResult& page);

/// The findings of one page: Lighthouse's on each device of `devices` (the run's, in its order;
/// empty: the page's one run) where it audited the page, axe's, pa11y's and the sitespeed.io
/// coach's (when each ran), none for a page that ended at the login page.
std::vector<Finding> PageFindings(const audit::AuditResult& page, const Replacements& replaced,
                                  std::span<const config::Device> devices = {});

/// A site check's finding and the pages it shows on.
struct SiteFinding {
  Finding What;
  /// Beside What.Items, the page each item is on (see SiteFindings); one page and no item for
  /// an alert that named no address.
  std::vector<std::string> Pages;
};

/// Whether a site check ran: it gave no error, and ZAP raised some alert (no alert and no error
/// is what a skipped scan leaves too) / SiteOne read some address.
bool ZAPRan(const audit::ZAPResult& zap);
bool SiteOneRan(const audit::SiteOneResult& siteone);

/// ZAP's alerts and SiteOne's broken links. A ZAP alert's addresses are its items; each is on
/// the page of that address when it is one of `pages`, else on its site's root ("https://host/"):
/// a header missing on a script is the site's problem. A broken link is one group per target,
/// on the page linking to it where SiteOne names it, else on the target itself.
std::vector<SiteFinding> SiteFindings(const audit::SiteAuditData& site,
                                      const std::vector<audit::AuditResult>& pages);

/// The words that name a group, from its preferred member's wording: pa11y's message is cut to
/// its first sentence with its quoted, page-specific values shown as "…".
std::string GroupTitle(const Finding& f);

}  // namespace kwa::findings
