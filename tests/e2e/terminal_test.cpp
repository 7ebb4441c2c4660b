// Terminal conventions, checked on the built binary: colour only on a terminal and only while
// NO_COLOR is unset, the same texts otherwise, and --version.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "http_server.h"
#include "platform/console.h"
#include "test_support.h"
#include "version.h"

extern char** environ;

namespace kwa::testing {
namespace {

/// Runs the binary with both its output streams on one pseudo-terminal, as a user at a
/// terminal would, and returns what it printed (line ends as "\n", the terminal's "\r" taken
/// out). Bounded: a child still running after 60 s is killed.
ProgramRun RunOnTerminal(const RunRequest& request) {
  // Everything is built before the fork; the child makes only async-signal-safe calls.
  ChildCommand command(kBinary, request);

  ProgramRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (!request.Cwd.empty() && ::chdir(request.Cwd.c_str()) != 0) ::_exit(127);
    ::execve(kBinary, command.Argv(), command.Envp());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child and its descendants have closed the terminal
    run.Out.append(buf, static_cast<size_t>(n));
  }
  ::close(master);
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::erase(run.Out, '\r');
  return run;
}

/// The report folder's start time differs between two runs; everything else must not.
std::string WithoutTimestamps(const std::string& text) {
  return std::regex_replace(text, std::regex("_\\d{8}_\\d{6}"), "_<time>");
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Page("/", "<html><head><title>Home</title></head><body>two words</body></html>");
    for (const char* tool : {"lighthouse", "wget", "sitespeed.io", "axe", "pa11y", "docker"}) {
      bin_.AddScript(tool, "exit 0");
    }
  }
  /// A short run with a failing site among good ones: the banners, the separator and the
  /// "[ERR]" line all carry colour sequences in their texts.
  RunRequest Request(std::map<std::string, std::string> env = {}) {
    env["PATH"] = bin_.Path();
    return {{server_.Url(), "not-a-url", "--discover-only"}, scratch_.Path(), env, {"NO_COLOR"}};
  }

  TestServer server_;
  ScratchDir scratch_;
  FakeBin bin_{scratch_};
};

TEST_F(TerminalTest, PipedOutputHasNoEscapeByte) {
  ProgramRun run = RunBinary(Request());
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out.find('\033'), std::string::npos) << run.Out;
  EXPECT_EQ(run.Err.find('\033'), std::string::npos) << run.Err;
  EXPECT_NE(run.Out.find("\n[ERR] Failed to process not-a-url: invalid URL."), std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Korvane Web Audit Tool"), std::string::npos);
}

TEST_F(TerminalTest, OnATerminalColourShowsUnlessNoColorIsSet) {
  ProgramRun colour = RunOnTerminal(Request());
  EXPECT_EQ(colour.Status, 0) << colour.Out;
  EXPECT_NE(colour.Out.find("\033[1;36m╔"), std::string::npos) << colour.Out;
  EXPECT_NE(colour.Out.find("\033[1;31m[ERR]\033[0m Failed to process not-a-url"),
            std::string::npos)
      << colour.Out;

  // Any value turns colour off, the empty one included; the texts stay the same.
  for (const char* value : {"1", ""}) {
    ProgramRun plain = RunOnTerminal(Request({{"NO_COLOR", value}}));
    EXPECT_EQ(plain.Status, 0);
    EXPECT_EQ(plain.Out.find('\033'), std::string::npos) << "NO_COLOR=" << value << plain.Out;
    EXPECT_EQ(WithoutTimestamps(plain.Out), WithoutTimestamps(console::StripSgr(colour.Out)))
        << "NO_COLOR=" << value;
  }
}

TEST_F(TerminalTest, VersionPrintsTheProgramsVersionAndRunsNothing) {
  const std::string expected = std::string("korvane-web-audit ") + kVersion + "\n";
  EXPECT_TRUE(std::regex_match(std::string(kVersion), std::regex("\\d+\\.\\d+\\.\\d+")));
  for (const auto& args : {std::vector<std::string>{"--version"},
                           std::vector<std::string>{server_.Url(), "--version"}}) {
    RunRequest request = Request();
    request.Args = args;
    ProgramRun run = RunBinary(request);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_EQ(server_.Requests().size(), 0u) << "--version audited a site";
}

TEST_F(TerminalTest, VersionWithInfoListsTheOutsideTools) {
  ScratchDir tools;
  FakeBin bin(tools);
  bin.AddScript("lighthouse", "echo 12.8.2");
  bin.AddScript("wget", "echo 'GNU Wget 1.21.3 built on linux-gnu.'; echo; echo '+digest'");
  bin.AddScript("docker", "echo 'Cannot connect' >&2; exit 1");
  bin.AddScript("pdfunite", "[ \"$1\" = -v ] && echo 'pdfunite version 22.02.0' >&2");
  ProgramRun run = RunBinary({{"--version", "-i"}, scratch_.Path(), {{"PATH", bin.Path()}}, {}});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(
      run.Out.starts_with(std::string("korvane-web-audit ") + kVersion + "\n\nOutside tools:\n"))
      << run.Out;
  const std::string dir = bin.Path();
  for (const std::string& line : {
           "  lighthouse +12\\.8\\.2  \\(" + dir + "/lighthouse\\)",
           "  wget +GNU Wget 1\\.21\\.3 built on linux-gnu\\.  \\(" + dir + "/wget\\)",
           "  docker +version unknown \\(exit status 1\\)  \\(" + dir + "/docker\\)",
           "  pdfunite +pdfunite version 22\\.02\\.0  \\(" + dir + "/pdfunite\\)",
           std::string("  chromium +not found"),
           std::string("  siteone-crawler +not found"),
           std::string("  sitespeed\\.io +not found"),
       }) {
    EXPECT_TRUE(std::regex_search(run.Out, std::regex("\n" + line + "\n"))) << line << run.Out;
  }
  EXPECT_EQ(run.Out.find("Checking dependencies"), std::string::npos);
}

}  // namespace
}  // namespace kwa::testing
