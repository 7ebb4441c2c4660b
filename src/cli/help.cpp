#include "cli/help.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/flags.h"

namespace kwa::cli {
namespace {

std::string FlagColumn(const Flag& f) {
  std::string col = f.Shorthand.empty() ? "      " : "  -" + f.Shorthand + ", ";
  col += "--" + f.Name;
  if (TakesValue(f)) col += " " + ValueType(f);
  return col;
}

}  // namespace

std::string UsageText() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& f : Flags()) {
    std::string help = f.Help;
    if (f.Repeatable) help += " (may be given more than once)";
    if (const std::string shown = DefaultText(f); TakesValue(f) && !shown.empty() && shown != "0") {
      help += " (default \"" + shown + "\")";
    }
    rows.emplace_back(FlagColumn(f), help);
  }
  rows.emplace_back("  -h, --help", std::string("help for ") + kCommandName);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    auto key = [](const std::string& c) { return c.substr(c.find("--")); };
    return key(a.first) < key(b.first);
  });
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  std::string text = std::string("Usage:\n  ") + kCommandName + " [urls...] [flags]\n  " +
                     kCommandName + " completion bash|zsh|fish|powershell\n  " + kCommandName +
                     " merge OUTDIR DIR...\n  " + kCommandName +
                     " history [--history URL] [--site DOMAIN] [--last N] [--json]\n\nFlags:\n";
  for (const auto& r : rows) {
    text += r.first + std::string(width - r.first.size() + 3, ' ') + r.second + "\n";
  }
  return text;
}

std::string HelpText() {
  return std::string(kShortDescription) + "\n\n" + UsageText();
}

}  // namespace kwa::cli
