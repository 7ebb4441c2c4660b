#pragma once
/// The root command: parses the arguments, checks the tools once and runs each site in turn.

namespace kwa::cli {

/// Runs the whole program over the process arguments and returns the exit status: 1 when
/// the command line (or the budget file it names) is rejected, 2 when an error-level budget
/// limit failed on some site, 130 or 143 when the run was stopped by SIGINT or SIGTERM, else 0.
int Execute(int argc, char** argv);

}  // namespace kwa::cli
