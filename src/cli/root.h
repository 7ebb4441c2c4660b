#pragma once
/// The root command: parses the arguments, checks the tools once and runs each site in turn.

namespace kwa::cli {

/// Runs the whole program over the process arguments and returns the exit status: 1 when the
/// command line itself is rejected, 130 or 143 when the run was stopped by SIGINT or SIGTERM.
int Execute(int argc, char** argv);

}  // namespace kwa::cli
