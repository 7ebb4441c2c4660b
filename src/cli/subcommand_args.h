#pragma once
/// The words of a subcommand (merge, history), read by hand: each takes a few flags of its own
/// besides its operands, which the root command's flag table does not know.

#include <optional>
#include <string>
#include <vector>

namespace kwa::cli {

/// The value of `--name VALUE` or `--name=VALUE` at args[i] (moving i past it), or none when
/// args[i] is another word.
std::optional<std::string> FlagValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& name);

}  // namespace kwa::cli
