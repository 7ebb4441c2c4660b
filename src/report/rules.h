#pragma once
/// The score bands, marks and classes shared by all three reports.

#include <cstdint>
#include <string>
#include <string_view>

#include "audit/types.h"
#include "report/display.h"

namespace kwa::report {

/// Mark of an integer score: ❓ below 0, 🟢 from 90, 🟠 from 50, else 🔴.
std::string ScoreDot(int64_t v);
/// Mark of a category value: a fraction is banded on 100·f unrounded; anything else is ❓.
std::string ScoreDot(const audit::Score& s);
/// Class of a category value: "green", "orange", "red" for a fraction, else "na".
std::string HtmlClass(const audit::Score& s);
/// Class of an integer score: "na" below 0, "green" from 90, "orange" from 50, else "red".
std::string PdfClass(int64_t v);
/// "non-indexable", "indexable" or "" for an indexability text.
std::string FormatIndexClass(std::string_view s);
/// The Lighthouse version as the reports show it: what "--version" printed, without the line
/// break and other white space around it.
std::string_view ShownVersion(std::string_view lhVersion);
/// The coach score the reports show. A page sitespeed.io never measured (skipped: its three
/// texts are empty) holds 0, which would read as a failing score; it shows as missing (-1).
int64_t ShownCoachScore(const audit::SitespeedMetrics& s);

}  // namespace kwa::report
