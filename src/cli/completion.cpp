#include "cli/completion.h"

#include "cli/flags.h"

namespace kwa::cli {
namespace {

std::string bash() {
  std::string words;
  std::string cases;
  for (const auto& f : Flags()) {
    words += " --" + f.Name;
    if (!f.Shorthand.empty()) words += " -" + f.Shorthand;
    if (!TakesValue(f)) continue;
    std::string values = f.Offered;
    cases += "    --" + f.Name + ")\n";
    if (f.ValueIsFile) {
      cases += "      COMPREPLY=( $(compgen -f -- \"$cur\") ); return ;;\n";
    } else {
      cases += "      COMPREPLY=( $(compgen -W \"" + values + "\" -- \"$cur\") ); return ;;\n";
    }
  }
  return std::string("# bash completion for ") + kCommandName +
         "\n_korvane_web_audit() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  case \"$prev\" in\n" +
         cases +
         "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then\n"
         "    COMPREPLY=( $(compgen -W \"" +
         words.substr(1) +
         " --help -h\" -- \"$cur\") )\n"
         "  fi\n"
         "}\n"
         "complete -F _korvane_web_audit " +
         kCommandName + "\n";
}

/// Text for inside one single-quoted _arguments item: brackets and colons are escaped for
/// _arguments; a single quote cannot be escaped inside single quotes, so the quoting is closed,
/// the quote given escaped, and reopened.
std::string zshEscape(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    if (c == '[' || c == ']' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string zsh() {
  std::string s =
      std::string("#compdef ") + kCommandName + "\n_korvane_web_audit() {\n  _arguments \\\n";
  for (const auto& f : Flags()) {
    std::string option = "--" + f.Name;
    if (!f.Shorthand.empty())
      option = "(-" + f.Shorthand + " --" + f.Name + ")'{-" + f.Shorthand + ",--" + f.Name + "}'";
    std::string action;
    if (TakesValue(f)) {
      std::string values = f.Offered;
      action = f.ValueIsFile ? ":file:_files" : ":value:(" + values + ")";
    }
    s += "    '" + option + "[" + zshEscape(f.Help) + "]" + action + "' \\\n";
  }
  s += "    '(-h --help)'{-h,--help}'[help for " + std::string(kCommandName) + "]' \\\n";
  s += "    '*:site address:_urls'\n}\n";
  // Installed in a folder of $fpath, the file is autoloaded as the body of the function named
  // after it and first run on the first Tab: it then has to complete at once, not only
  // register. Sourced ("source <(korvane-web-audit completion zsh)") it only registers.
  s += "if [[ \"${funcstack[1]}\" == _" + std::string(kCommandName) +
       " ]]; then\n  _korvane_web_audit \"$@\"\nelse\n  compdef _korvane_web_audit " +
       std::string(kCommandName) + "\nfi\n";
  return s;
}

std::string fishQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string fish() {
  std::string s = std::string("# fish completion for ") + kCommandName + "\n";
  for (const auto& f : Flags()) {
    s += std::string("complete -c ") + kCommandName + " -l " + f.Name;
    if (!f.Shorthand.empty()) s += " -s " + f.Shorthand;
    if (TakesValue(f)) {
      s += " -r";
      std::string values = f.Offered;
      if (!values.empty()) s += " -a " + fishQuote(values);
      if (f.ValueIsFile) s += " -F";
    }
    s += " -d " + fishQuote(f.Help) + "\n";
  }
  s += std::string("complete -c ") + kCommandName + " -s h -l help -d 'help for " + kCommandName +
       "'\n";
  return s;
}

std::string powerShell() {
  std::string items;
  for (const auto& f : Flags()) {
    std::string help = f.Help;
    std::string escaped;
    for (char c : help) {
      if (c == '\'') escaped += '\'';
      escaped += c;
    }
    items += "        [System.Management.Automation.CompletionResult]::new('--" + f.Name +
             "', '--" + f.Name + "', 'ParameterName', '" + escaped + "')\n";
  }
  return std::string("# powershell completion for ") + kCommandName +
         "\nRegister-ArgumentCompleter -Native -CommandName '" + kCommandName +
         "' -ScriptBlock {\n"
         "    param($wordToComplete, $commandAst, $cursorPosition)\n"
         "    @(\n" +
         items +
         "        [System.Management.Automation.CompletionResult]::new('--help', '--help', "
         "'ParameterName', 'help for " +
         kCommandName +
         "')\n"
         "    ) | Where-Object { $_.CompletionText -like \"$wordToComplete*\" }\n"
         "}\n";
}

}  // namespace

std::optional<std::string> CompletionScript(std::string_view shell) {
  if (shell == "bash") return bash();
  if (shell == "zsh") return zsh();
  if (shell == "fish") return fish();
  if (shell == "powershell") return powerShell();
  return std::nullopt;
}

}  // namespace kwa::cli
