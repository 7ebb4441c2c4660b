#pragma once
/// The manual page korvane-web-audit(1) in roff, made from the flag table and the tables of
/// cli/manual.h. The build runs it through a small generator program, so the installed page
/// names exactly the flags --help names.

#include <string>
#include <vector>

#include "cli/flags.h"
#include "cli/manual.h"

namespace kwa::cli {

/// Everything one manual page says; ProductManual fills it from the program's own tables.
struct ManualSource {
  std::string Name;     ///< the command, e.g. "korvane-web-audit"
  std::string Summary;  ///< the one line of the NAME section
  std::string Version;
  std::string Date;  ///< shown in the footer; may be empty
  std::vector<std::string> Description;
  std::vector<FlagSpec> Flags;
  std::vector<ManualEntry> ExitStatuses;
  std::string ReportFolder;
  std::vector<ManualEntry> Files;
  std::vector<ManualEntry> Environment;
  std::vector<ManualEntry> Examples;
};

/// The program's own page: the flag table, the manual tables and this build's version.
ManualSource ProductManual(std::string date);

/// The page in roff (man macros). Every value is escaped: a backslash or a leading dot in a
/// help text stays text, dashes in flags, file names and commands are real minus signs (so a
/// command copied from the page runs), and characters beyond ASCII become groff's \[uXXXX].
std::string RenderManPage(const ManualSource& page);

}  // namespace kwa::cli
