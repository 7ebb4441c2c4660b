#pragma once
/// Stopping on SIGINT and SIGTERM. The first signal raises a flag that the rest of the program
/// reads (Interrupted) and makes a descriptor readable (InterruptFd), so a wait in poll wakes
/// at once: platform::Run ends its child's process group, HTTP transfers abort, and the caller
/// winds down in its own time, writing what it has. A second signal ends the program at once:
/// the children's process groups are killed, the forced-exit commands are started, the live
/// temporary files and folders are removed, and the process exits with 128 + that signal.
///
/// The signals are taken by a thread of their own (sigwait) rather than by a handler, so the
/// work done for them is ordinary code: locks, allocation and file removal are all allowed.

#include <signal.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

struct InterruptNotices {
  std::string First;   ///< shown (as a warning line) on the first signal
  std::string Forced;  ///< shown on the second, just before the program exits
};

/// Takes SIGINT and SIGTERM from now on. Must be called before any other thread is started:
/// the signals are blocked in the calling thread and every later thread inherits that mask, so
/// only the signal thread ever receives them. A signal ignored when the program started (a
/// background job of a non-interactive shell) stays ignored. A second call does nothing.
Status InstallInterruptHandling(InterruptNotices notices);

/// True once the first SIGINT or SIGTERM has arrived.
bool Interrupted();
/// 130 after SIGINT, 143 after SIGTERM (128 + the first signal), 0 when not interrupted.
int InterruptExitStatus();
/// Readable from the first signal on (it is never drained), for poll; -1 without handling.
int InterruptFd();
/// Sleeps for `pause`, returning early with true when the program is interrupted.
bool WaitForInterrupt(std::chrono::milliseconds pause);

/// A command started, without waiting for it, when the program exits at once on a second
/// signal; registered for as long as this object lives. It is for what killing our own
/// children cannot reach, such as a container that its `docker run` client leaves running.
class ForcedExitCommand {
 public:
  ForcedExitCommand(std::string program, std::vector<std::string> args);
  ForcedExitCommand(const ForcedExitCommand&) = delete;
  ForcedExitCommand& operator=(const ForcedExitCommand&) = delete;
  ~ForcedExitCommand();

 private:
  unsigned long id_ = 0;
};

namespace detail {

/// The live temporary paths (files.cpp) and child process groups (process.cpp) that a forced
/// exit cleans up. Each is created and remembered under its registry's lock, which a forced
/// exit takes and keeps until the end, so nothing can be created between the clean-up and the
/// exit, nor fall between its creation and its registration.
std::unique_lock<std::mutex> LockTempRegistry();
void RememberTempPath(const std::string& path);  ///< with the lock held
void ForgetTempPath(const std::string& path);

std::unique_lock<std::mutex> LockChildRegistry();
void RememberChild(int pid);  ///< the leader of a new process group; with the lock held
void ForgetChild(int pid);

/// The signal mask the program started with, which children must get instead of ours (with
/// SIGINT and SIGTERM blocked they could not be interrupted); null without handling.
const sigset_t* ChildSignalMask();

}  // namespace detail

}  // namespace kwa::platform
