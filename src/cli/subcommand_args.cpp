#include "cli/subcommand_args.h"

namespace kwa::cli {

std::optional<std::string> FlagValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& name) {
  const std::string flag = "--" + name;
  if (args[i] == flag && i + 1 < args.size()) return args[++i];
  if (args[i].starts_with(flag + "=")) return args[i].substr(flag.size() + 1);
  return std::nullopt;
}

}  // namespace kwa::cli
