#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "scoped_env.h"
#include "test_support.h"

// Interrupt handling is process-wide and one-way (a program is interrupted once), so each test
// runs in a death-test child of its own: it installs the handling, sends itself real signals,
// and reports through its exit status. A failed check prints its reason on the child's stderr,
// which gtest shows. The stand-in children sleep 30 s: far beyond what the checks wait for, and
// a child left behind by a fault (which inherits gtest's pipe) holds the test up no longer.

namespace kwa::platform {
namespace {

using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using kwa::testing::Slurp;
using namespace std::chrono_literals;

/// "fast": the child is a fork at the EXPECT_EXIT, sharing the test's scratch paths (a
/// "threadsafe" child runs the test body again and would make folders of its own).
class InterruptTest : public ::testing::Test {
 protected:
  InterruptTest() { GTEST_FLAG_SET(death_test_style, "fast"); }
};

/// Checks made inside a death-test child; the child's exit status is 0 only when all held.
struct Checks {
  std::atomic<int> failed{0};
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    ++failed;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
  }
  [[noreturn]] void Exit() const { ::_exit(failed == 0 ? 0 : 1); }
};

/// Waits (bounded) until `path` exists.
bool AppearsWithin(const std::string& path, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (Exists(path)) return true;
  }
  return false;
}

/// True while `pid` names a process that has not ended (a zombie has ended).
bool Alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.size() < paren + 3 || stat[paren + 2] != 'Z';
}

/// The pids listed one a line in `path`.
std::vector<int> Pids(const std::string& path) {
  std::vector<int> pids;
  std::string text = Slurp(path);
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) pids.push_back(std::stoi(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return pids;
}

/// Waits (bounded) until none of the pids is alive.
bool AllEndWithin(const std::vector<int>& pids, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(20ms)) {
    bool any = false;
    for (int pid : pids) any = any || Alive(pid);
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

TEST_F(InterruptTest, TheFirstSignalEndsTheRunningChildsWholeGroupAndNoToolStartsAfter) {
  ScratchDir scratch;
  const std::string marker = scratch.Path() + "/started-after";
  // Two runs under way at the interrupt. Each shell dies of the SIGINT; its background job
  // ignores SIGINT, as every background job of a non-interactive shell does, and must still be
  // ended with the group: once holding the captured output (the run waits on it until the
  // grace is over), once with its output elsewhere (the run could end with the shell).
  const struct {
    const char* redirect;
    std::string pids;
  } variants[] = {{"", scratch.Path() + "/pids-holding"},
                  {" > /dev/null 2>&1", scratch.Path() + "/pids-detached"}};
  auto child = [&] {
    Checks check;
    check(InstallInterruptHandling({}).has_value(), "install");
    check(!Interrupted() && InterruptExitStatus() == 0, "not interrupted before a signal");
    std::thread signaller([&] {
      if (AppearsWithin(variants[0].pids, 20s) && AppearsWithin(variants[1].pids, 20s)) {
        ::kill(::getpid(), SIGINT);
      }
    });
    std::vector<std::thread> runs;
    for (const auto& v : variants) {
      runs.emplace_back([&check, &v] {
        RunOptions opts;
        opts.Out.Capture = true;
        const std::string tmp = v.pids + ".tmp";
        auto run = platform::Run(
            "sh",
            {"-c", std::string("sleep 30") + v.redirect + " & echo $! > '" + tmp +
                       "'; echo $$ >> '" + tmp + "'; mv '" + tmp + "' '" + v.pids + "'; wait"},
            opts);
        check(run.has_value(), "run started");
        check(run && run->Interrupted && !run->Ok(), "run reads as interrupted");
        check(run && run->Describe() == "interrupted", "described as interrupted");
        check(AllEndWithin(Pids(v.pids), 10s), v.pids + ": the shell and its job ended");
      });
    }
    for (auto& t : runs) t.join();
    signaller.join();
    check(Interrupted() && InterruptExitStatus() == 130, "130 after SIGINT");

    auto later = platform::Run("sh", {"-c", ": > '" + marker + "'"});
    check(later && later->Interrupted, "a tool asked for later reads as interrupted");
    check(!Exists(marker), "and was never started");

    RunOptions report;
    report.Out.Capture = true;
    report.StopOnInterrupt = false;
    auto written = platform::Run("sh", {"-c", "sleep 0.3; echo written"}, report);
    check(written && written->Ok() && written->Out == "written\n",
          "work that must follow an interrupt still runs to its end");
    check(WaitForInterrupt(60s), "a pause ends at once");
    check.Exit();
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(InterruptTest, ChildrenGetTheSignalsWeBlockAndSigtermGives143) {
  auto child = [] {
    Checks check;
    check(InstallInterruptHandling({}).has_value(), "install");
    // Were SIGINT still blocked in the child, as it is in every thread of ours, the shell
    // would live on to print.
    RunOptions opts;
    opts.Out.Capture = true;
    auto run = platform::Run("sh", {"-c", "kill -INT $$; echo survived"}, opts);
    check(run && run->TermSignal == SIGINT && run->Out.empty(), "the child died of its SIGINT");
    check(!Interrupted(), "a child's signal is not ours");

    ::kill(::getpid(), SIGTERM);
    check(WaitForInterrupt(20s), "SIGTERM interrupts");
    check(InterruptExitStatus() == 143, "143 after SIGTERM");
    check.Exit();
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(InterruptTest, ASecondSignalExitsAtOnceRemovingTemporariesAndEndingChildren) {
  ScratchDir tmp;  // the child's temporary directory: empty again after its forced exit
  ScratchDir scratch;
  const std::string pids = scratch.Path() + "/pids";
  const std::string forced = scratch.Path() + "/forced-command-ran";
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  auto child = [&] {
    Checks check;
    check(InstallInterruptHandling({"first notice", "forced notice"}).has_value(), "install");
    auto dir = TempDir::Create("kwa_interrupt_");
    auto file = TempFile::Create("kwa_interrupt_", ".txt");
    check(dir && file, "temporaries made");
    if (dir) check(WriteFile(dir->Path() + "/inside", "x").has_value(), "file in the folder");
    ForcedExitCommand command("sh", {"-c", ": > '" + forced + "'"});
    std::thread signaller([&] {
      if (!AppearsWithin(pids, 20s)) return;
      ::kill(::getpid(), SIGINT);
      std::this_thread::sleep_for(300ms);  // well inside the grace the child gets
      ::kill(::getpid(), SIGINT);
    });
    // Ignores SIGINT, so only the second signal can end it before its grace is over.
    (void)platform::Run(
        "sh", {"-c", "trap '' INT; sleep 30 & echo $! > '" + pids + ".tmp'; echo $$ >> '" + pids +
                         ".tmp'; mv '" + pids + ".tmp' '" + pids + "'; wait"});
    signaller.join();
    check(false, "still running after the second signal");
    check.Exit();
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(130), "");
  EXPECT_TRUE(kwa::testing::IsEmptyDir(tmp.Path())) << "temporaries left behind";
  EXPECT_TRUE(AllEndWithin(Pids(pids), 10s)) << "a child outlived the forced exit";
  EXPECT_TRUE(AppearsWithin(forced, 10s)) << "the forced-exit command was not started";
}

}  // namespace
}  // namespace kwa::platform
