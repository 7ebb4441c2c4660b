#pragma once
/// The `merge` command: `korvane-web-audit merge OUTDIR DIR...` joins shard folders.

#include <string>
#include <vector>

namespace kwa::cli {

/// Runs the command on the words after "merge"; returns the exit status: 0 when the reports
/// were written (missing pages are named, not fatal), 1 for a wrong command line or folders
/// that cannot be merged.
int RunMerge(const std::vector<std::string>& args);

}  // namespace kwa::cli
