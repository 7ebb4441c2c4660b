#pragma once
/// Child processes, started with explicit argument lists (never through a shell) after a
/// lookup on PATH. Each output stream can be kept, shown on our own console, copied into an
/// open file, or any mix; both streams are drained together, so neither can fill up and
/// stall the child. Every child leads a process group of its own, so that the watchdog and an
/// interrupt (platform/interrupt) end the whole tree it started.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

/// Where one output stream of the child goes. All false and no file: discarded.
struct Sink {
  bool Capture = false;  ///< keep the bytes in RunResult
  bool Console = false;  ///< pass them to our own stream of the same kind
  int FileFD = -1;       ///< also write them to this open descriptor
};

/// One of our descriptors handed to the child under a number of its choosing (a program that
/// talks over descriptors 3 and 4, say). Ours stays open; the caller closes it when done.
struct PassedFd {
  int Ours = -1;
  int Child = -1;
};

struct RunOptions {
  Sink Out;
  Sink Err;
  /// Watchdog: after this long the child's whole process group is killed. Zero: no limit.
  std::chrono::milliseconds Timeout{0};
  /// Extra "NAME=value" entries added to (or replacing in) our own environment.
  std::vector<std::string> Env;
  /// When the program is interrupted the child's group gets SIGINT (what a Ctrl-C at a
  /// terminal would have sent it, and what the browser-driving tools clean up on), then
  /// SIGKILL after a short grace; a run asked for after the interrupt is not started. False for
  /// the work that must still be done after one: writing the reports, stopping a container.
  bool StopOnInterrupt = true;
  /// Descriptors the child gets beyond its three standard streams; no other one of ours leaks.
  std::vector<PassedFd> PassFDs;
};

struct RunResult {
  int ExitCode = -1;   ///< exit status when the child exited normally, else -1
  int TermSignal = 0;  ///< the signal that ended it, else 0
  bool TimedOut = false;
  bool Interrupted = false;  ///< ended, or never started, because the program was interrupted
  std::string Out;
  std::string Err;

  bool Ok() const { return ExitCode == 0 && !TimedOut && !Interrupted; }
  /// "exit status 3", "ended by signal: Killed", "timed out" or "interrupted".
  std::string Describe() const;
};

/// The full path of `name` found on PATH, or "" when there is none. A name holding "/" is
/// taken as a path and returned when it names an executable file. Empty and relative PATH
/// elements are passed over: they would mean the working directory.
std::string LookPath(std::string_view name);

/// Runs `program` with `args` and waits for it. Fails only when the program cannot be found
/// or started; a non-zero exit or an interrupt is reported in the result (see RunResult::Ok).
Result<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

/// A child left running while we go on, such as a browser kept for many requests: it leads a
/// process group of its own, which a forced exit (platform/interrupt) kills like any other.
/// Destroying the handle ends the group and reaps the child, so it never outlives its owner.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int Pid() const { return pid_; }
  /// True until the child has ended (it is then reaped).
  bool Running();
  /// Asks the whole group to end (SIGTERM), kills it after `grace`, and reaps the child.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  friend Result<Child> Start(const std::string&, const std::vector<std::string>&,
                             const RunOptions&);
  explicit Child(int pid) : pid_(pid) {}
  int pid_ = -1;
};

/// Starts `program` without waiting for it. Its output may go to the console or nowhere
/// (capture and files need someone reading, which a kept child does not have); the watchdog
/// and the interrupt options are for Run and do not apply: the owner decides when it ends.
Result<Child> Start(const std::string& program, const std::vector<std::string>& args,
                    const RunOptions& options = {});

/// The error text of a run that failed to start or ended badly, for "%v" in console lines.
std::string RunFailure(const Result<RunResult>& run);

}  // namespace kwa::platform
