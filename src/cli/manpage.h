#pragma once
/// The manual page korvane-web-audit(1) in roff, made from the flag table and the tables of
/// cli/manual.h. The build runs it through a small generator program, so the installed page
/// names exactly the flags --help names.

#include <string>
#include <vector>

#include "cli/flags.h"
#include "cli/manual.h"

namespace kwa::cli {

/// One flag as a page shows it: texts only, so a page can name any flag the way it is written.
struct ManualFlag {
  std::string Name;       ///< long name without dashes
  std::string Shorthand;  ///< one letter, or empty
  std::string ValueType;  ///< "int" or "string"; empty for a switch, which takes no value
  std::string Default;    ///< shown for a flag that takes a value, unless empty
  std::string Help;
};

/// Everything one manual page says; ProductManual fills it from the program's own tables.
struct ManualSource {
  std::string Name;     ///< the command, e.g. "korvane-web-audit"
  std::string Summary;  ///< the one line of the NAME section
  std::string Version;
  std::string Date;  ///< shown in the footer; may be empty
  std::vector<std::string> Description;
  std::vector<ManualFlag> Flags;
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
