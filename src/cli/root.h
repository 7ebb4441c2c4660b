#pragma once
/// The root command: parses the arguments, checks the tools once and runs each site in turn.

namespace kwa::cli {

/// Runs the whole program over the process arguments and returns the exit status: 1 only
/// when the command line itself is rejected.
int Execute(int argc, char** argv);

}  // namespace kwa::cli
