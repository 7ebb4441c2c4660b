#pragma once
/// The words every report uses for the groups of findings ("Fix first"): pages affected of
/// pages audited, the tools, the savings and the status, made once so summary.md, the
/// dashboard, the PDF and findings.csv say the same thing the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "findings/findings.h"

namespace kwa::report {

/// How many groups summary.md and the PDF list; the dashboard and findings.csv list them all.
inline constexpr size_t kTopGroups = 10;

/// "~340 ms" below a second, "~1.2 s" from one; "" for none, or less than half a millisecond.
std::string DurationText(std::optional<double> ms);
/// "512 B", "340 KiB", "1.2 MiB" (1024-based, as Lighthouse counts); "" for none, or less than
/// half a byte.
std::string SizeText(std::optional<double> bytes);
/// "~1.2 s, 340 KiB": the savings the group's members gave, summed; "" when there are none.
std::string SavingsAmount(const findings::Group& g);
/// "saves ~1.2 s, 340 KiB", or "" when the group has no savings.
std::string SavingsText(const findings::Group& g);

/// "Lighthouse, axe": the tools by their names, in the order given.
std::string ToolsText(const std::vector<findings::Tool>& tools);

/// Where Lighthouse saw the group, on a run of several devices: "mobile and desktop" (in the
/// run's order), "mobile only"; "" on a run of one device and for a group Lighthouse did not
/// report (axe, pa11y, sitespeed.io, ZAP and SiteOne look once a page or once a site).
std::string DevicesText(const findings::Group& g, const findings::Findings& f);

/// The group's tools as the reports name them: ToolsText, with DevicesText after Lighthouse
/// where there is one ("Lighthouse (mobile only), axe").
std::string GroupToolsText(const findings::Group& g, const findings::Findings& f);

/// "4 of 5 pages", "1 of 1 page".
std::string PagesText(size_t affected, int64_t audited);

/// The group's standing as the reports show it: "new" or "persisting"; "waived: <reason>" for
/// a waiver in force (it wins: the group no longer counts); "<status> · waiver expired on
/// <date>" for an expired one. An unknown status is said once for the whole list when no
/// status was measured (kStatusNotMeasured), so it gives "" here then, and "status unknown"
/// when the other groups do have one.
std::string StatusText(const findings::Group& g, bool statusMeasured);

/// Beside the list when no status was measured.
inline constexpr const char* kStatusNotMeasured =
    "New or persisting is not known: there is no comparable earlier run that kept its findings.";

/// The one sentence in place of the list when there are no groups: none found on the pages
/// some tool reported on, or, when no tool reported on any page, that nothing was measured
/// (never "no problems" then).
std::string NoGroupsText(const findings::Findings& f);

}  // namespace kwa::report
