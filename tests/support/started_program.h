#pragma once
/// A program started in the background, for tests that act on it while it runs (send it
/// signals, watch what it leaves behind). Both its outputs are drained by a thread of their own.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "test_support.h"

namespace kwa::testing {

class StartedProgram {
 public:
  /// Starts `program` with SIGINT and SIGTERM at their defaults and unblocked, whatever the
  /// test runner was started with, so a signal test does not depend on it. Aborts the test
  /// program when it cannot start.
  StartedProgram(const std::string& program, const RunRequest& request);
  /// A program still running is killed and reaped.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int sig) const;
  /// Its standard output so far.
  std::string Out() const;
  /// Waits at most `limit` for it to end: its run (status as RunProgram gives it), or nothing
  /// when it is still running.
  std::optional<ProgramRun> Wait(std::chrono::milliseconds limit);

 private:
  void drain(int out_fd, int err_fd);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  mutable std::mutex mu_;
  std::string out_, err_;
  bool stop_ = false;     ///< guarded by mu_: the reader gives up on pipes a stray child holds
  bool drained_ = false;  ///< guarded by mu_: both pipes reached their end
  std::thread reader_;
};

/// Starts the built korvane-web-audit.
inline std::unique_ptr<StartedProgram> StartBinary(const RunRequest& request) {
  return std::make_unique<StartedProgram>(kBinary, request);
}

}  // namespace kwa::testing
