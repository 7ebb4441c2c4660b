#pragma once
/// The "Fix first" values of the two HTML pages: the groups of findings as the dashboard's
/// table (every group, sortable and filterable, each opening to its pages and items) and the
/// PDF's top list read them.

#include <cstddef>

#include "report/page_template.h"
#include "report/site_report.h"

namespace kwa::report {

/// How many of a group's pages and items the dashboard lists when a group is opened; the
/// rest are counted ("and N more") and are all in results.json.
inline constexpr size_t kListedGroupPages = 100;
inline constexpr size_t kListedGroupItems = 50;

/// The Fix first block of the first `limit` groups:
///   Empty        the sentence in place of the list when there are no groups, else "";
///   Total, More  the number of groups, and of those past `limit`;
///   StatusNote   kStatusNotMeasured when there are groups and no status was measured;
///   Categories, ToolOptions, StatusOptions  the filter menus: Key and Name of each value
///                present (status keys: "new", "persisting", "unknown", "waived");
///   DeviceOptions  on a run of several devices, Key and Name ("mobile") of each device some
///                group shows on, in the run's order; empty on a run of one;
///   Warnings     the expired waivers' lines;
///   Groups       Rank (1 first), Fingerprint, Title, Category, CategoryKey, Severity,
///                SeverityOrder (0 for critical), Tools (GroupToolsText: the devices after
///                Lighthouse on a run of several), ToolKeys (" lighthouse axe "), Devices
///                (DevicesText), DeviceKeys (" mobile desktop ", "" on a run of one device),
///                Pages, PagesText, Savings (SavingsAmount), SavingsMs and SavingsBytes
///                (whole numbers, -1 for none), Status (StatusText), StatusKey ("new"), StatusKeys
///                (" new " or " new waived "), Waived, Rules ("axe color-contrast", one per tool
///                and rule), PageLinks (URL, Linked, Index: the page's row in the dashboard's
///                table), MorePages, Items (Target, Pages), MoreItems.
tpl::Value FixFirstValue(const SiteReport& report, size_t limit);

}  // namespace kwa::report
