#pragma once
/// The `history` command: `korvane-web-audit history [--history URL] [--site DOMAIN] [--last N]
/// [--json]` lists the recorded runs of each site with their averages and changes.

#include <string>
#include <vector>

namespace kwa::cli {

/// Runs the command on the words after "history"; returns the exit status: 0 when the runs
/// were listed (none recorded included), 1 for a wrong command line or a store that cannot be
/// read.
int RunHistory(const std::vector<std::string>& args);

}  // namespace kwa::cli
