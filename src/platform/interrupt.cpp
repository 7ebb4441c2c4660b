#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace kwa::platform {
namespace {

struct State {
  std::mutex InstallMu;
  bool Installed = false;
  InterruptNotices Notices;
  sigset_t Taken;     ///< the signals the signal thread waits for
  sigset_t Original;  ///< the mask before they were blocked
  std::atomic<int> FirstSignal{0};
  int WakeRead = -1;
  int WakeWrite = -1;

  std::mutex TempMu;
  std::set<std::string> TempPaths;
  std::mutex ChildMu;
  std::set<int> Children;
  std::mutex CommandMu;
  unsigned long NextCommand = 1;
  std::map<unsigned long, std::vector<std::string>> Commands;  ///< resolved program, args
};

/// Never destroyed: the signal thread may still use it while the program's static objects are
/// torn down at exit.
State& sharedState() {
  static State* state = new State;
  return *state;
}

/// Shows a notice from a thread of its own and waits for it at most `wait`: a console write
/// can block for good (standard output into a pipe nobody reads), and the signal thread must
/// never hang on one.
void notify(const std::string& text, std::chrono::milliseconds wait) {
  if (text.empty()) return;
  try {
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> done = shown->get_future();
    std::thread([text, shown] {
      console::Warn(text);
      shown->set_value();
    }).detach();
    if (wait.count() > 0) done.wait_for(wait);
  } catch (...) {
    // No thread: the notice is lost, the stop itself is not.
  }
}

/// Starts a command without waiting for it: stdin and both outputs on /dev/null, a process
/// group of its own, the program's original signal mask. Async-signal-safe only by accident;
/// it runs on the signal thread, where none of that is needed.
void startDetached(const std::vector<std::string>& command) {
  if (command.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &sharedState().Original);
  std::vector<std::string> store = command;
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  (void)::posix_spawn(&pid, store[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

/// The second signal. The registries' locks are taken and kept to the end, so no child can be
/// started and no temporary path created after their clean-up.
[[noreturn]] void forcedExit(int sig) {
  State& s = sharedState();
  std::unique_lock<std::mutex> children(s.ChildMu);
  for (int pid : s.Children) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  {
    std::lock_guard<std::mutex> commands(s.CommandMu);
    for (const auto& [id, command] : s.Commands) startDetached(command);
  }
  std::unique_lock<std::mutex> temps(s.TempMu);
  for (const std::string& path : s.TempPaths) {
    // A killed child may have had a file half-way into a folder while it was being removed,
    // and the removal stops at the first entry that vanished under it: a few tries.
    for (int attempt = 0; attempt < 3 && Exists(path); ++attempt) RemoveAll(path);
  }
  notify(s.Notices.Forced, std::chrono::milliseconds(500));
  ::_exit(128 + sig);
}

void signalLoop() {
  State& s = sharedState();
  for (;;) {
    int sig = 0;
    if (::sigwait(&s.Taken, &sig) != 0) continue;
    int none = 0;
    if (!s.FirstSignal.compare_exchange_strong(none, sig)) forcedExit(sig);
    char byte = 1;
    // Non-blocking, written once and never read: one byte cannot fill the pipe.
    while (::write(s.WakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    notify(s.Notices.First, std::chrono::milliseconds(0));
  }
}

}  // namespace

Status InstallInterruptHandling(InterruptNotices notices) {
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.InstallMu);
  if (s.Installed) return {};
  sigemptyset(&s.Taken);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&s.Taken, sig);
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return Fail("could not make a pipe: " + ErrnoText(errno));
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &s.Taken, &s.Original); rc != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Fail("could not block the signals: " + ErrnoText(rc));
  }
  s.WakeRead = fds[0];
  s.WakeWrite = fds[1];
  s.Notices = std::move(notices);
  try {
    std::thread(signalLoop).detach();
  } catch (const std::exception& e) {
    ::pthread_sigmask(SIG_SETMASK, &s.Original, nullptr);
    return Fail(std::string("could not start the signal thread: ") + e.what());
  }
  s.Installed = true;
  return {};
}

bool Interrupted() {
  return sharedState().FirstSignal.load(std::memory_order_relaxed) != 0;
}

int InterruptExitStatus() {
  int sig = sharedState().FirstSignal.load();
  return sig == 0 ? 0 : 128 + sig;
}

int InterruptFd() {
  return sharedState().WakeRead;
}

bool WaitForInterrupt(std::chrono::milliseconds pause) {
  const auto end = std::chrono::steady_clock::now() + pause;
  for (;;) {
    if (Interrupted()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{InterruptFd(), POLLIN, 0};
    // Without handling the descriptor is -1, which poll passes over: a plain sleep.
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

ForcedExitCommand::ForcedExitCommand(std::string program, std::vector<std::string> args) {
  std::string resolved = LookPath(program);
  if (resolved.empty()) return;
  args.insert(args.begin(), resolved);
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.CommandMu);
  id_ = s.NextCommand++;
  s.Commands.emplace(id_, std::move(args));
}

ForcedExitCommand::~ForcedExitCommand() {
  if (id_ == 0) return;
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.CommandMu);
  s.Commands.erase(id_);
}

namespace detail {

std::unique_lock<std::mutex> LockTempRegistry() {
  return std::unique_lock<std::mutex>(sharedState().TempMu);
}

void RememberTempPath(const std::string& path) {
  sharedState().TempPaths.insert(path);
}

void ForgetTempPath(const std::string& path) {
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.TempMu);
  s.TempPaths.erase(path);
}

std::unique_lock<std::mutex> LockChildRegistry() {
  return std::unique_lock<std::mutex>(sharedState().ChildMu);
}

void RememberChild(int pid) {
  sharedState().Children.insert(pid);
}

void ForgetChild(int pid) {
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.ChildMu);
  s.Children.erase(pid);
}

const sigset_t* ChildSignalMask() {
  State& s = sharedState();
  std::lock_guard<std::mutex> guard(s.InstallMu);
  return s.Installed ? &s.Original : nullptr;
}

}  // namespace detail

}  // namespace kwa::platform
