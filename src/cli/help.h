#pragma once
/// The root command's --help, made from the flag table: each flag with its value type, its help
/// and the default `RunFlags{}` holds.

#include <string>

namespace kwa::cli {

/// The "Usage:" part of the help, also written after a refused command line.
std::string UsageText();

/// The whole help: the one-line description, then the usage.
std::string HelpText();

}  // namespace kwa::cli
