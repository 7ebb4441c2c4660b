#pragma once
/// The "Changes since <date>" section of summary.md.

#include <string>
#include <vector>

#include "compare/comparison.h"

namespace kwa::report {

/// The section, from its "## " heading to the blank line after it: the averages before and
/// now, the scores that moved per page (a performance move within noise is marked so), the
/// findings new and fixed, the pages new and gone, and the site-wide checks that changed.
std::string ChangesMarkdown(const compare::Comparison& c);

/// The Changes section of a run that had no earlier comparable run to compare with.
std::string NoComparableRunMarkdown();

/// The words every report puts under the Changes heading of a run without a comparable one.
inline constexpr const char* kNoComparableRun =
    "No earlier comparable run: none of the same site, preset, categories and choice of pages "
    "that audited the whole list and ended.";

/// The words beside the averages of a comparison: what they are taken over (with several
/// devices, how many pages on each device compared).
std::string AveragesNote(const compare::Comparison& c);

/// "desktop: " before a text of one device's changes when the run measured several devices;
/// "" with one, whose texts stay as they were.
std::string DeviceLabel(const compare::Comparison& c, config::Device d);

/// "desktop: new in this run, not compared." for each device the baseline did not measure.
std::vector<std::string> NewDeviceNotes(const compare::Comparison& c);

/// The words under the Changes heading of the dashboard and the PDF: the new devices' notes,
/// then the averages' note when some average was compared ("" when there is neither).
std::string ChangesNote(const compare::Comparison& c);

}  // namespace kwa::report
