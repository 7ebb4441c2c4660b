#pragma once
/// What the manual page says beside the flags: exit statuses, files written, environment
/// variables and examples. Kept here as tables, beside the flag table, so that whatever reads
/// them (the manual page today) shows the program as it is.

#include <string>
#include <vector>

namespace kwa::cli {

/// One tagged paragraph: a term (an exit status, a file name, a variable, a command line) and
/// the sentence that explains it.
struct ManualEntry {
  std::string Term;
  std::string Text;
};

/// What the program does, in a few paragraphs of plain text.
const std::vector<std::string>& Description();

/// Every exit status, in increasing order.
const std::vector<ManualEntry>& ExitStatuses();

/// The folder each site's reports go to, relative to the working directory.
inline constexpr const char* kReportFolder = "lighthouse-reports/<domain>_<YYYYMMDD_HHMMSS>/";

/// The files written into the report folder.
const std::vector<ManualEntry>& ReportFiles();

/// The environment variables the program itself reads (libcurl's proxy variables included).
const std::vector<ManualEntry>& EnvironmentVariables();

/// Command lines, each with what it does.
const std::vector<ManualEntry>& Examples();

}  // namespace kwa::cli
