#pragma once
/// The root command's flag table: one row per flag, read by the parser set-up, the help text
/// and the shell completion scripts, so the three never disagree.

#include <string>
#include <vector>

namespace kwa::cli {

struct FlagSpec {
  std::string name;       ///< long name without dashes
  std::string shorthand;  ///< one letter, or empty
  /// "int", "string", "bool", or "stringArray" for a flag that may be given many times,
  /// each time adding one value.
  std::string type;
  std::string defaultText;
  std::string help;
  /// May be given more than once; every value is kept, in command-line order.
  bool repeatable = false;
};

inline constexpr const char* kCommandName = "korvane-web-audit";
inline constexpr const char* kShortDescription =
    "Korvane Web Audit Tool — Lighthouse audit with sitemap or screamingfrog discovery";

/// Every flag, in alphabetical order of the long name.
const std::vector<FlagSpec>& Flags();

}  // namespace kwa::cli
