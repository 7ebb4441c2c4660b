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
  std::mutex install_mu;
  bool installed = false;
  InterruptNotices notices;
  sigset_t taken;     ///< the signals the signal thread waits for
  sigset_t original;  ///< the mask before they were blocked
  std::atomic<int> first_signal{0};
  int wake_read = -1;
  int wake_write = -1;

  std::mutex temp_mu;
  std::set<std::string> temp_paths;
  std::mutex child_mu;
  std::set<int> children;
  std::mutex command_mu;
  unsigned long next_command = 1;
  std::map<unsigned long, std::vector<std::string>> commands;  ///< resolved program, args
};

/// Never destroyed: the signal thread may still use it while the program's static objects are
/// torn down at exit.
State& S() {
  static State* state = new State;
  return *state;
}

/// Shows a notice from a thread of its own and waits for it at most `wait`: a console write
/// can block for good (standard output into a pipe nobody reads), and the signal thread must
/// never hang on one.
void Notify(const std::string& text, std::chrono::milliseconds wait) {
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
void StartDetached(const std::vector<std::string>& command) {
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
  posix_spawnattr_setsigmask(&attr, &S().original);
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
[[noreturn]] void ForcedExit(int sig) {
  State& s = S();
  std::unique_lock<std::mutex> children(s.child_mu);
  for (int pid : s.children) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  {
    std::lock_guard<std::mutex> commands(s.command_mu);
    for (const auto& [id, command] : s.commands) StartDetached(command);
  }
  std::unique_lock<std::mutex> temps(s.temp_mu);
  for (const std::string& path : s.temp_paths) {
    // A killed child may have had a file half-way into a folder while it was being removed,
    // and the removal stops at the first entry that vanished under it: a few tries.
    for (int attempt = 0; attempt < 3 && Exists(path); ++attempt) RemoveAll(path);
  }
  Notify(s.notices.forced, std::chrono::milliseconds(500));
  ::_exit(128 + sig);
}

void SignalLoop() {
  State& s = S();
  for (;;) {
    int sig = 0;
    if (::sigwait(&s.taken, &sig) != 0) continue;
    int none = 0;
    if (!s.first_signal.compare_exchange_strong(none, sig)) ForcedExit(sig);
    char byte = 1;
    // Non-blocking, written once and never read: one byte cannot fill the pipe.
    while (::write(s.wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    Notify(s.notices.first, std::chrono::milliseconds(0));
  }
}

}  // namespace

Status InstallInterruptHandling(InterruptNotices notices) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.install_mu);
  if (s.installed) return {};
  sigemptyset(&s.taken);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&s.taken, sig);
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return Fail("could not make a pipe: " + ErrnoText(errno));
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &s.taken, &s.original); rc != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Fail("could not block the signals: " + ErrnoText(rc));
  }
  s.wake_read = fds[0];
  s.wake_write = fds[1];
  s.notices = std::move(notices);
  try {
    std::thread(SignalLoop).detach();
  } catch (const std::exception& e) {
    ::pthread_sigmask(SIG_SETMASK, &s.original, nullptr);
    return Fail(std::string("could not start the signal thread: ") + e.what());
  }
  s.installed = true;
  return {};
}

bool Interrupted() {
  return S().first_signal.load(std::memory_order_relaxed) != 0;
}

int InterruptExitStatus() {
  int sig = S().first_signal.load();
  return sig == 0 ? 0 : 128 + sig;
}

int InterruptFd() {
  return S().wake_read;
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
  State& s = S();
  std::lock_guard<std::mutex> guard(s.command_mu);
  id_ = s.next_command++;
  s.commands.emplace(id_, std::move(args));
}

ForcedExitCommand::~ForcedExitCommand() {
  if (id_ == 0) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.command_mu);
  s.commands.erase(id_);
}

namespace detail {

std::unique_lock<std::mutex> LockTempRegistry() {
  return std::unique_lock<std::mutex>(S().temp_mu);
}

void RememberTempPath(const std::string& path) {
  S().temp_paths.insert(path);
}

void ForgetTempPath(const std::string& path) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.temp_mu);
  s.temp_paths.erase(path);
}

std::unique_lock<std::mutex> LockChildRegistry() {
  return std::unique_lock<std::mutex>(S().child_mu);
}

void RememberChild(int pid) {
  S().children.insert(pid);
}

void ForgetChild(int pid) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.child_mu);
  s.children.erase(pid);
}

const sigset_t* ChildSignalMask() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.install_mu);
  return s.installed ? &s.original : nullptr;
}

}  // namespace detail

}  // namespace kwa::platform
