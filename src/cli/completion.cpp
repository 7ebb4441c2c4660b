#include "cli/completion.h"

#include "cli/flags.h"

namespace kwa::cli {
namespace {

/// Values offered after flags whose values form a known set.
std::string ValueWords(const FlagSpec& f) {
  if (f.name == "crawler") return "auto crawler sitemap spider screamingfrog";
  if (f.name == "skip") return "observatory zap sitespeed axe pa11y siteone";
  if (f.name == "cats") return "performance seo accessibility best-practices";
  return "";
}

/// Flags whose value is a file name: the shells offer files there.
bool TakesFile(const FlagSpec& f) {
  return f.name == "logo" || f.name == "budget" || f.name == "baseline";
}

std::string Bash() {
  std::string words;
  std::string cases;
  for (const auto& f : Flags()) {
    words += " --" + f.name;
    if (!f.shorthand.empty()) words += " -" + f.shorthand;
    if (f.type == "bool") continue;
    std::string values = ValueWords(f);
    cases += "    --" + f.name + ")\n";
    if (TakesFile(f)) {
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
std::string ZshEscape(std::string s) {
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

std::string Zsh() {
  std::string s =
      std::string("#compdef ") + kCommandName + "\n_korvane_web_audit() {\n  _arguments \\\n";
  for (const auto& f : Flags()) {
    std::string option = "--" + f.name;
    if (!f.shorthand.empty())
      option = "(-" + f.shorthand + " --" + f.name + ")'{-" + f.shorthand + ",--" + f.name + "}'";
    std::string action;
    if (f.type != "bool") {
      std::string values = ValueWords(f);
      action = TakesFile(f) ? ":file:_files" : ":value:(" + values + ")";
    }
    s += "    '" + option + "[" + ZshEscape(f.help) + "]" + action + "' \\\n";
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

std::string FishQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Fish() {
  std::string s = std::string("# fish completion for ") + kCommandName + "\n";
  for (const auto& f : Flags()) {
    s += std::string("complete -c ") + kCommandName + " -l " + f.name;
    if (!f.shorthand.empty()) s += " -s " + f.shorthand;
    if (f.type != "bool") {
      s += " -r";
      std::string values = ValueWords(f);
      if (!values.empty()) s += " -a " + FishQuote(values);
      if (TakesFile(f)) s += " -F";
    }
    s += " -d " + FishQuote(f.help) + "\n";
  }
  s += std::string("complete -c ") + kCommandName + " -s h -l help -d 'help for " + kCommandName +
       "'\n";
  return s;
}

std::string PowerShell() {
  std::string items;
  for (const auto& f : Flags()) {
    std::string help = f.help;
    std::string escaped;
    for (char c : help) {
      if (c == '\'') escaped += '\'';
      escaped += c;
    }
    items += "        [System.Management.Automation.CompletionResult]::new('--" + f.name +
             "', '--" + f.name + "', 'ParameterName', '" + escaped + "')\n";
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
  if (shell == "bash") return Bash();
  if (shell == "zsh") return Zsh();
  if (shell == "fish") return Fish();
  if (shell == "powershell") return PowerShell();
  return std::nullopt;
}

}  // namespace kwa::cli
