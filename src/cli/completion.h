#pragma once
/// Shell completion scripts, generated from the flag table.

#include <optional>
#include <string>
#include <string_view>

namespace kwa::cli {

/// The script for "bash", "zsh", "fish" or "powershell"; nothing for any other shell.
std::optional<std::string> CompletionScript(std::string_view shell);

}  // namespace kwa::cli
