#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/files.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::platform {
namespace {

RunOptions Capturing() {
  RunOptions o;
  o.out.capture = true;
  o.err.capture = true;
  return o;
}

TEST(Process, CapturesOutputAndExitStatus) {
  auto run = platform::Run("sh", {"-c", "printf 'out'; printf 'err' >&2; exit 3"}, Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->ok());
  EXPECT_EQ(run->Describe(), "exit status 3");
}

TEST(Process, ArgumentsReachTheChildUntouchedByAnyShell) {
  auto run = platform::Run("printf", {"%s|", "a b", "$HOME", "*", "'q'"}, Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "a b|$HOME|*|'q'|");
}

TEST(Process, MissingProgramIsAnErrorNotAResult) {
  auto run = platform::Run("kwa-no-such-tool", {});
  ASSERT_FALSE(run.has_value());
  EXPECT_NE(run.error().message.find("executable file not found"), std::string::npos);
  EXPECT_EQ(RunFailure(run), run.error().message);
}

TEST(Process, LargeOutputOnBothStreamsDoesNotStall) {
  // Far more than a pipe holds on either stream, written alternately.
  auto run = platform::Run("sh",
                           {"-c",
                            "i=0; while [ $i -lt 40 ]; do head -c 100000 /dev/zero; "
                            "head -c 100000 /dev/zero >&2; i=$((i+1)); done"},
                           Capturing());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out.size(), 4000000u);
  EXPECT_EQ(run->err.size(), 4000000u);
}

TEST(Process, ErrorStreamTeedIntoAFileAndKept) {
  auto log = TempFile::Create("kwa_proc_", ".log");
  ASSERT_TRUE(log.has_value());
  RunOptions o;
  o.err.file_fd = log->fd();
  o.err.capture = true;
  auto run = platform::Run("sh", {"-c", "echo one >&2; echo discarded; echo two >&2"}, o);
  ASSERT_TRUE(run.has_value());
  log->Close();
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "one\ntwo\n");
  EXPECT_EQ(ReadFile(log->path()).value(), "one\ntwo\n");
}

TEST(Process, WatchdogEndsTheWholeProcessGroup) {
  RunOptions o = Capturing();
  o.timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  // The grandchild holds the output pipe open; the watchdog must still end the run.
  auto run = platform::Run("sh", {"-c", "sleep 30 & sleep 30; echo never"}, o);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->timed_out);
  EXPECT_FALSE(run->ok());
  EXPECT_EQ(run->out, "");
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(Process, WatchdogWithoutPipes) {
  RunOptions o;
  o.timeout = std::chrono::milliseconds(200);
  auto run = platform::Run("sleep", {"30"}, o);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->timed_out);
}

TEST(Process, ExtraEnvironmentReplacesOurs) {
  RunOptions o = Capturing();
  o.env = {"HOME=/kwa-home", "KWA_EXTRA=1"};
  auto run = platform::Run("sh", {"-c", "echo $HOME $KWA_EXTRA"}, o);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "/kwa-home 1\n");
}

TEST(Process, LookPathFindsOnlyExecutables) {
  EXPECT_EQ(LookPath("sh").empty(), false);
  EXPECT_EQ(LookPath("kwa-no-such-tool"), "");
  auto plain = TempFile::Create("kwa_plain_", "");  // exists, not executable
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(LookPath(plain->path()), "");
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
  const std::string abs = scratch.path() + "/abs";
  scratch.Write("abs/" + tool, "#!/bin/sh\n", true);
  ScopedCwd cwd(scratch.path());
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

}  // namespace
}  // namespace kwa::platform
