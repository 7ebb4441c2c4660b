#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/files.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::platform {
namespace {

RunOptions Capturing() {
  RunOptions o;
  o.Out.Capture = true;
  o.Err.Capture = true;
  return o;
}

TEST(Process, CapturesOutputAndExitStatus) {
  auto run = platform::Run("sh", {"-c", "printf 'out'; printf 'err' >&2; exit 3"}, Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Out, "out");
  EXPECT_EQ(run->Err, "err");
  EXPECT_EQ(run->ExitCode, 3);
  EXPECT_FALSE(run->Ok());
  EXPECT_EQ(run->Describe(), "exit status 3");
}

TEST(Process, ArgumentsReachTheChildUntouchedByAnyShell) {
  auto run = platform::Run("printf", {"%s|", "a b", "$HOME", "*", "'q'"}, Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Out, "a b|$HOME|*|'q'|");
}

TEST(Process, MissingProgramIsAnErrorNotAResult) {
  auto run = platform::Run("kwa-no-such-tool", {});
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().Message, "\"kwa-no-such-tool\" is not installed (not found on PATH)");
  EXPECT_EQ(RunFailure(run), run.error().Message);
}

TEST(Process, ProgramThatCannotRunSaysWhyInOurWords) {
  auto dir = TempDir::Create("kwa-process-");
  ASSERT_TRUE(dir.has_value());
  // Executable, but neither a binary nor a script: the system refuses to start it.
  const std::string garbage = dir->Path() + "/garbage";
  ASSERT_TRUE(WriteFile(garbage, "not a program\n", 0755).has_value());
  const std::string missing = dir->Path() + "/missing";
  struct Case {
    std::string program;
    std::string message;
  } cases[] = {
      {garbage, "could not start \"" + garbage + "\": " + ErrnoText(ENOEXEC)},
      {missing, "\"" + missing + "\" is not an executable file"},
  };
  for (const auto& c : cases) {
    auto run = platform::Run(c.program, {});
    ASSERT_FALSE(run.has_value()) << c.program;
    EXPECT_EQ(run.error().Message, c.message);
  }
}

TEST(Process, LargeOutputOnBothStreamsDoesNotStall) {
  // Far more than a pipe holds on either stream, written alternately.
  auto run = platform::Run("sh",
                           {"-c",
                            "i=0; while [ $i -lt 40 ]; do head -c 100000 /dev/zero; "
                            "head -c 100000 /dev/zero >&2; i=$((i+1)); done"},
                           Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Out.size(), 4000000u);
  EXPECT_EQ(run->Err.size(), 4000000u);
}

TEST(Process, ErrorStreamTeedIntoAFileAndKept) {
  auto log = TempFile::Create("kwa_proc_", ".log");
  ASSERT_TRUE(log.has_value());
  RunOptions o;
  o.Err.FileFD = log->FD();
  o.Err.Capture = true;
  auto run = platform::Run("sh", {"-c", "echo one >&2; echo discarded; echo two >&2"}, o);
  ASSERT_TRUE(run.has_value());
  log->Close();
  EXPECT_EQ(run->Out, "");
  EXPECT_EQ(run->Err, "one\ntwo\n");
  EXPECT_EQ(ReadFile(log->Path()).value(), "one\ntwo\n");
}

TEST(Process, WatchdogEndsTheWholeProcessGroup) {
  RunOptions o = Capturing();
  o.Timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  // The grandchild holds the output pipe open; the watchdog must still end the run.
  auto run = platform::Run("sh", {"-c", "sleep 30 & sleep 30; echo never"}, o);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->TimedOut);
  EXPECT_FALSE(run->Ok());
  EXPECT_EQ(run->Out, "");
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(Process, WatchdogWithoutPipes) {
  RunOptions o;
  o.Timeout = std::chrono::milliseconds(200);
  auto run = platform::Run("sleep", {"30"}, o);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->TimedOut);
}

TEST(Process, ExtraEnvironmentReplacesOurs) {
  RunOptions o = Capturing();
  o.Env = {"HOME=/kwa-home", "KWA_EXTRA=1"};
  auto run = platform::Run("sh", {"-c", "echo $HOME $KWA_EXTRA"}, o);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Out, "/kwa-home 1\n");
}

TEST(Process, LookPathFindsOnlyExecutables) {
  EXPECT_EQ(LookPath("sh").empty(), false);
  EXPECT_EQ(LookPath("kwa-no-such-tool"), "");
  auto plain = TempFile::Create("kwa_plain_", "");  // exists, not executable
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(LookPath(plain->Path()), "");
  EXPECT_EQ(LookPath(""), "");
}

/// Runs the test body from another working directory and returns to the old one afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  ~ScopedCwd() {
    if (!old_.empty()) (void)::chdir(old_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST(Process, LookPathNeverTakesTheWorkingDirectoryFromPath) {
  // The tool is planted in the working directory and in a relative folder below it; only the
  // absolute folder may ever provide it.
  kwa::testing::ScratchDir scratch;
  const std::string tool = "kwa-planted-tool";
  scratch.Write(tool, "#!/bin/sh\n", true);
  scratch.Write("rel/" + tool, "#!/bin/sh\n", true);
  const std::string abs = scratch.Path() + "/abs";
  scratch.Write("abs/" + tool, "#!/bin/sh\n", true);
  ScopedCwd cwd(scratch.Path());
  ASSERT_TRUE(cwd.ok());

  struct Case {
    std::string path;
    std::string found;
  } cases[] = {
      {"", ""},
      {":", ""},
      {"::", ""},
      {":/kwa-no-such-dir", ""},  // leading empty element
      {"/kwa-no-such-dir:", ""},  // trailing empty element
      {"/kwa-no-such-dir::/kwa-nor-this", ""},
      {".", ""},
      {"./", ""},
      {"rel", ""},
      {"./rel:rel/", ""},
      {"abs/..", ""},
      {":rel:.:" + abs, abs + "/" + tool},  // the absolute folder still counts after them
      {abs + "::", abs + "/" + tool},
  };
  for (const auto& c : cases) {
    kwa::testing::ScopedEnv path("PATH", c.path);
    EXPECT_EQ(LookPath(tool), c.found) << "PATH=\"" << c.path << "\"";
  }
  // A name holding "/" is a path of its own, relative or not; PATH plays no part.
  kwa::testing::ScopedEnv path("PATH", "");
  EXPECT_EQ(LookPath("./" + tool), "./" + tool);
  EXPECT_EQ(LookPath("rel/" + tool), "rel/" + tool);
}

TEST(Process, PassedDescriptorsReachTheChildUnderTheirNumbers) {
  int a[2], b[2];
  ASSERT_EQ(::pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(b, O_CLOEXEC), 0);
  // Crossed, so that a target number may well be another entry's source.
  RunOptions o = Capturing();
  o.PassFDs = {{a[1], 4}, {b[1], 3}};
  auto run = platform::Run("sh", {"-c", "printf four >&4; printf three >&3"}, o);
  ::close(a[1]);
  ::close(b[1]);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->Ok()) << run->Err;
  char buf[16] = {};
  EXPECT_EQ(::read(a[0], buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "four");
  char buf2[16] = {};
  EXPECT_EQ(::read(b[0], buf2, sizeof buf2), 5);
  EXPECT_STREQ(buf2, "three");
  ::close(a[0]);
  ::close(b[0]);
}

TEST(Process, AStartedChildRunsOnUntilStoppedAndTakesItsGroupAlong) {
  kwa::testing::ScratchDir dir;
  const std::string pids = dir.Path() + "/pids";
  // The child and a background job of its own; the job ignores SIGTERM.
  auto child =
      platform::Start("sh", {"-c", "trap '' TERM; sleep 300 & echo $! > '" + pids + "'; wait"});
  ASSERT_TRUE(child.has_value()) << child.error().Message;
  for (int i = 0; i < 200 && kwa::testing::Slurp(pids).empty(); ++i) ::usleep(10'000);
  const int job = std::stoi(kwa::testing::Slurp(pids));
  EXPECT_TRUE(child->Running());
  const auto start = std::chrono::steady_clock::now();
  child->Stop(std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(child->Running());
  EXPECT_EQ(child->Pid(), -1);
  // Ended: gone, or a zombie waiting for whoever inherited it.
  auto ended = [](int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = kwa::testing::Slurp("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z';
  };
  for (int i = 0; i < 200 && !ended(job); ++i) ::usleep(10'000);
  EXPECT_TRUE(ended(job)) << "the background job outlived its group";

  // A child that ends by itself is seen to have ended; its handle going does nothing more.
  auto quick = platform::Start("true", {});
  ASSERT_TRUE(quick.has_value());
  for (int i = 0; i < 200 && quick->Running(); ++i) ::usleep(10'000);
  EXPECT_FALSE(quick->Running());

  // Output can only be shown or dropped: nobody reads a kept child's pipe.
  RunOptions capture = Capturing();
  EXPECT_FALSE(platform::Start("true", {}, capture).has_value());
}

}  // namespace
}  // namespace kwa::platform
