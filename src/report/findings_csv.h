#pragma once
/// findings.csv: every group of findings, one row each, for a spreadsheet or a script.
/// RFC 4180 (a header row, CRLF line ends, a cell in double quotes when it holds a comma, a
/// double quote, CR or LF, its quotes doubled), and no cell a spreadsheet would run: one that
/// starts with "=", "+", "-", "@", a tab or CR gets a leading single quote.

#include <string>
#include <string_view>

#include "findings/findings.h"
#include "platform/error.h"
#include "report/site_report.h"

namespace kwa::report {

/// How many of a group's items its "items" cell lists (most pages first).
inline constexpr size_t kCsvItems = 5;

/// One cell as written: made inert, then quoted when it must be.
std::string CsvCell(std::string_view text);

/// The whole file: the header row, then one row per group in rank order. The columns: rank,
/// fingerprint, key, title, category, severity, status, waiver ("waived", "expired" or ""),
/// waiver_reason, tools, pages_affected, pages_audited, savings_ms, savings_bytes (whole
/// numbers, empty for none) and items ("target (N pages)" of the first kCsvItems, "; " between,
/// "; and N more" after); on a run of several devices a last column, devices (those
/// Lighthouse saw the group on, "mobile desktop", "" when it did not report it). A one-device
/// file has no such column.
std::string FindingsCSV(const findings::Findings& f);

/// Writes findings.csv into the report folder, atomically as results.json is.
Status GenerateFindingsCSV(const SiteReport& report);

}  // namespace kwa::report
