#pragma once
/// The root command's flag table: one row per flag, holding its name, its help and how its
/// value is read into the run's flags. The parser set-up, the binding of the values, the help
/// text, the manual page and the shell completion scripts all read it, so they never disagree;
/// the defaults they show are the initial values of `pipeline::RunFlags`.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "pipeline/site.h"
#include "platform/error.h"

namespace kwa::cli {

/// What one command line asks for: the run's flags, the site addresses, and the texts of the
/// flags that are read together.
struct CommandLine {
  pipeline::RunFlags Run;
  std::vector<std::string> Sites;
  /// --version: print the version instead of running.
  bool Version = false;
  /// The texts of the flags whose values make one thing together (--include and --exclude the
  /// URL filter; --header, --cookie and --cookies the session): each of their rows keeps its
  /// texts here and builds the thing again from all of them, so the first bad text in reading
  /// order is the one refused.
  std::vector<std::string> Include;
  std::vector<std::string> Exclude;
  std::vector<std::string> Headers;
  std::vector<std::string> Cookies;
  std::string CookieFile;
  /// --shard was given a slice (1/1 included), which a resumed run refuses.
  bool ShardAsked = false;
};

/// The kinds of value a row reads. Each kind knows its shape ("int" or "string" in the help;
/// a switch has none), its check with the message it refuses a value with, and where
/// `RunFlags{}` holds its default.
namespace binding {

/// A whole number from Min to Max: "invalid argument "x" for "--runs" flag: not a whole number
/// from 1 to 15" (without a range: "... not a whole number").
struct WholeNumber {
  int64_t pipeline::RunFlags::*Field;
  int64_t Min = std::numeric_limits<int64_t>::min();
  int64_t Max = std::numeric_limits<int64_t>::max();
};

/// Text kept as given. Check, when set, refuses a text with the whole message it returns.
struct Text {
  std::string pipeline::RunFlags::*Field;
  std::function<Status(const std::string&)> Check = nullptr;
};

/// A list of devices (config::ParseDevices), kept in its canonical spelling ("mobile,desktop").
/// One word that is no device: "invalid argument "x" for "--preset" flag: not mobile or
/// desktop"; a list names its wrong item ("... flag: mobile is named twice").
struct Devices {
  std::string pipeline::RunFlags::*Field;
};

/// On when given alone or as "=true", off as "=false".
struct Switch {
  bool pipeline::RunFlags::*Field;
};

/// A switch that asks for something other than a run (--version).
struct Request {
  bool CommandLine::*Field;
};

/// Anything else: Read gets every value given (the last one of a flag given more than once, or
/// each of a repeatable flag, in order) and refuses with the whole message. Such a flag shows
/// no default: its default is the absence of a value.
struct Custom {
  std::function<Status(const std::vector<std::string>&, CommandLine&)> Read;
};

}  // namespace binding

using Binding = std::variant<binding::WholeNumber, binding::Text, binding::Devices, binding::Switch,
                             binding::Request, binding::Custom>;

/// One flag of the root command: everything the parser, the help, the manual page and the
/// completion scripts need to know of it.
struct Flag {
  std::string Name;       ///< long name without dashes
  std::string Shorthand;  ///< one letter, or empty
  std::string Help;       ///< one line, no closing full stop
  Binding Bind;           ///< how its value is read, checked and shown by default
  /// May be given more than once; every value is kept, in command-line order.
  bool Repeatable = false;
  /// The values the completion scripts offer after the flag, separated by spaces.
  std::string Offered;
  /// The value names a file: the completion scripts offer the files.
  bool ValueIsFile = false;
};

inline constexpr const char* kCommandName = "korvane-web-audit";
inline constexpr const char* kShortDescription =
    "Korvane Web Audit Tool — Lighthouse audit with sitemap or screamingfrog discovery";

/// Every flag, in alphabetical order of the long name: the order the help, the manual page
/// and the completion scripts list them in.
const std::vector<Flag>& Flags();

/// Every flag in the order their values are read: the first bad value in this order is the
/// one a command line is refused for, and the switches come first, so `--version` answers
/// whatever else the line holds.
const std::vector<Flag>& FlagsInReadingOrder();

/// The flag as a message names it: "--max", or "-i, --info" with its shorthand.
std::string Label(const Flag& flag);

/// False for a switch, which takes no value.
bool TakesValue(const Flag& flag);

/// "int" or "string", the word the help and the manual page show after the flag; empty for a
/// switch.
std::string ValueType(const Flag& flag);

/// The default the help, the manual page and the completion scripts show: the value
/// `RunFlags{}` holds ("false" for a switch, empty for a custom row).
std::string DefaultText(const Flag& flag);

/// Reads the values given to `flag` into `line`: one for a flag given once or more (the last
/// one), each for a repeatable flag, "true" or "false" for a switch. Fails with the message a
/// command line is refused with.
Status Bind(const Flag& flag, const std::vector<std::string>& values, CommandLine& line);

}  // namespace kwa::cli
