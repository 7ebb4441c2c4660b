#include "cli/completion.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"

namespace kwa::cli {
namespace {

/// One completion asked of a real shell: the script is saved as `file` in a scratch folder
/// ("DIR" and "FILE" in the command are replaced by the folder and the file's path).
struct ShellCase {
  const char* name;
  const char* shell;
  const char* file;
  std::vector<std::string> args;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Stand-ins for zsh's completion system, which only works inside an interactive shell: each
// says how it was called.
constexpr const char* kZshStubs =
    "_arguments() { print -r -- \"ARGS $*\"; }; compdef() { print -r -- \"COMPDEF $*\"; }; ";

TEST(CompletionScript, RealShellsCompleteFlagsAndValues) {
  const std::vector<ShellCase> cases = {
      // Installed in a folder of $fpath, zsh runs the file itself on the first Tab.
      {"zsh autoloaded",
       "zsh",
       "_korvane-web-audit",
       {"-f", "-c",
        std::string(kZshStubs) +
            "fpath=(DIR $fpath); autoload -Uz _korvane-web-audit; _korvane-web-audit"},
       {"ARGS ", "--preset", "--crawler", "(auto crawler sitemap spider screamingfrog)"},
       {"COMPDEF"}},
      {"zsh sourced",
       "zsh",
       "_korvane-web-audit",
       {"-f", "-c", std::string(kZshStubs) + "source FILE"},
       {"COMPDEF _korvane_web_audit korvane-web-audit"},
       {"ARGS"}},
      {"bash flag",
       "bash",
       "korvane-web-audit",
       {"--norc", "--noprofile", "-c",
        "source FILE; COMP_WORDS=(korvane-web-audit --pre); COMP_CWORD=1; _korvane_web_audit; "
        "printf '<%s>\\n' \"${COMPREPLY[@]}\""},
       {"<--preset>"},
       {"<--max>"}},
      {"bash value",
       "bash",
       "korvane-web-audit",
       {"--norc", "--noprofile", "-c",
        "source FILE; COMP_WORDS=(korvane-web-audit --crawler s); COMP_CWORD=2; "
        "_korvane_web_audit; printf '<%s>\\n' \"${COMPREPLY[@]}\""},
       {"<sitemap>", "<spider>", "<screamingfrog>"},
       {"<auto>"}},
      {"fish flag",
       "fish",
       "korvane-web-audit.fish",
       {"--no-config", "-c", "source FILE; complete -C'korvane-web-audit --pre'"},
       {"--preset\tLighthouse form factor"},
       {"--max"}},
      {"fish value",
       "fish",
       "korvane-web-audit.fish",
       {"--no-config", "-c", "source FILE; complete -C'korvane-web-audit --skip '"},
       {"observatory", "siteone"},
       {}},
  };
  auto dir = platform::TempDir::Create("kwa-completion-");
  ASSERT_TRUE(dir.has_value());
  for (const auto& c : cases) {
    if (platform::LookPath(c.shell).empty()) {
      ADD_FAILURE() << c.shell << " is not installed (scripts/setup.sh installs it)";
      continue;
    }
    std::string file = dir->Path() + "/" + c.file;
    ASSERT_TRUE(platform::WriteFile(file, *CompletionScript(c.shell)).has_value());
    std::vector<std::string> args;
    for (const auto& a : c.args)
      args.push_back(Replace(Replace(a, "FILE", file), "DIR", dir->Path()));
    platform::RunOptions opts;
    opts.Out.Capture = true;
    opts.Err.Capture = true;
    opts.Timeout = std::chrono::seconds(30);
    auto run = platform::Run(c.shell, args, opts);
    ASSERT_TRUE(run.has_value()) << c.name;
    EXPECT_TRUE(run->Ok()) << c.name << ": " << run->Describe() << "\n" << run->Err;
    EXPECT_EQ(run->Err, "") << c.name;
    for (const auto& e : c.expected) {
      EXPECT_NE(run->Out.find(e), std::string::npos) << c.name << " lacks " << e << "\n"
                                                     << run->Out;
    }
    for (const auto& a : c.absent) {
      EXPECT_EQ(run->Out.find(a), std::string::npos) << c.name << " has " << a << "\n" << run->Out;
    }
  }
}

}  // namespace
}  // namespace kwa::cli
