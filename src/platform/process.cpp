#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/interrupt.h"

extern char** environ;

namespace kwa::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

/// True when the stream needs a pipe; a stream only shown on the console is inherited.
bool needsPipe(const Sink& s) {
  return s.Capture || s.FileFD >= 0;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      auto eq = x.find('=');
      if (eq != std::string::npos &&
          entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1)) {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

struct Pipe {
  int Read = -1;
  int Write = -1;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("could not make a pipe: " + ErrnoText(errno));
  return Pipe{fds[0], fds[1]};
}

/// Owns the spawn attributes and file actions and the pipe ends for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  Pipe Out, Err;
  std::vector<int> Passed;  ///< our copies of the passed descriptors, see PassDescriptors
  SpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
    for (int fd : {Out.Read, Out.Write, Err.Read, Err.Write}) {
      if (fd >= 0) ::close(fd);
    }
    for (int fd : Passed) ::close(fd);
  }
};

/// Each passed descriptor is first copied above every target number, close-on-exec: a dup2 onto
/// the number it already has would leave it closed in the child, and one target may be another
/// entry's source, which an earlier dup2 would overwrite.
Status passDescriptors(SpawnSetup& s, const std::vector<PassedFd>& fds) {
  int above = STDERR_FILENO;
  for (const auto& p : fds) above = std::max({above, p.Child, p.Ours});
  for (const auto& p : fds) {
    if (p.Ours < 0 || p.Child <= STDERR_FILENO) return Fail("passed descriptor out of range");
    int copy = ::fcntl(p.Ours, F_DUPFD_CLOEXEC, above + 1);
    if (copy < 0) return Fail("could not copy a descriptor: " + ErrnoText(errno));
    s.Passed.push_back(copy);
    posix_spawn_file_actions_adddup2(&s.Actions, copy, p.Child);
  }
  return {};
}

Status connectStream(SpawnSetup& s, const Sink& sink, int target, Pipe& pipe) {
  if (needsPipe(sink)) {
    auto p = makePipe();
    if (!p) return std::unexpected(p.error());
    pipe = *p;
    posix_spawn_file_actions_adddup2(&s.Actions, pipe.Write, target);
  } else if (!sink.Console) {
    posix_spawn_file_actions_addopen(&s.Actions, target, "/dev/null", O_WRONLY, 0);
  }
  return {};
}

void deliver(const Sink& sink, int console_fd, std::string& keep, const char* data, size_t n) {
  if (sink.Capture) keep.append(data, n);
  if (sink.FileFD >= 0) writeAll(sink.FileFD, data, n);
  if (sink.Console) writeAll(console_fd, data, n);
}

/// How long an interrupted child's group has between SIGINT and SIGKILL: time for a tool to
/// stop the browser it started (which may live outside its group), short enough for a prompt
/// stop.
constexpr std::chrono::milliseconds kInterruptGrace{2000};
/// After its group was killed, how long a child's pipes may stay quiet before a stray
/// descendant still holding them is given up on.
constexpr std::chrono::milliseconds kLinger{200};
/// How often a child without pipes is checked on while the watchdog or an interrupt may need
/// us to act.
constexpr std::chrono::milliseconds kChildPoll{20};

void signalGroup(pid_t pid, int sig) {
  ::kill(-pid, sig);
  ::kill(pid, sig);
}

/// `program` as found on PATH, or the error a missing program gives: a name is not installed,
/// a path (holding "/") names no executable file.
Result<std::string> resolve(const std::string& program) {
  std::string resolved = LookPath(program);
  if (resolved.empty()) {
    if (program.find('/') != std::string::npos) {
      return Fail("\"" + program + "\" is not an executable file");
    }
    return Fail("\"" + program + "\" is not installed (not found on PATH)");
  }
  return resolved;
}

/// Starts the child as the leader of a new process group that the interrupt handling knows of,
/// reading /dev/null, its output going where `options` says (the pipe ends stay in `setup`).
Result<pid_t> Spawn(const std::string& resolved, const std::string& program,
                    const std::vector<std::string>& args, const RunOptions& options,
                    SpawnSetup& setup) {
  posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (auto s = connectStream(setup, options.Out, STDOUT_FILENO, setup.Out); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = connectStream(setup, options.Err, STDERR_FILENO, setup.Err); !s) {
    return std::unexpected(s.error());
  }
  if (auto p = passDescriptors(setup, options.PassFDs); !p) return std::unexpected(p.error());
  // The child leads its own process group, so the whole tree it starts can be ended; and it
  // gets the signal mask we started with, not ours with SIGINT and SIGTERM blocked.
  short flags = POSIX_SPAWN_SETPGROUP;
  if (const sigset_t* mask = detail::ChildSignalMask()) {
    flags |= POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigmask(&setup.Attr, mask);
  }
  posix_spawnattr_setflags(&setup.Attr, flags);
  posix_spawnattr_setpgroup(&setup.Attr, 0);

  std::vector<std::string> argv_store;
  argv_store.reserve(args.size() + 1);
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  std::vector<char*> envp;
  char** env = environ;
  if (!options.Env.empty()) {
    env_store = mergedEnvironment(options.Env);
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = 0;
  {
    auto registry = detail::LockChildRegistry();
    int rc = ::posix_spawn(&pid, resolved.c_str(), &setup.Actions, &setup.Attr, argv.data(), env);
    if (rc != 0) return Fail("could not start \"" + resolved + "\": " + ErrnoText(rc));
    detail::RememberChild(pid);
  }
  // The child has its own copies now; ours would keep the other end from seeing it end.
  for (int fd : setup.Passed) ::close(fd);
  setup.Passed.clear();
  return pid;
}

}  // namespace

std::string RunResult::Describe() const {
  if (Interrupted) return "interrupted";
  if (TimedOut) {
    return "timed out";
  }
  if (TermSignal != 0) return std::string("ended by signal: ") + ::strsignal(TermSignal);
  return "exit status " + std::to_string(ExitCode);
}

std::string RunFailure(const Result<RunResult>& run) {
  if (!run) return run.error().Message;
  return run->Describe();
}

std::string LookPath(std::string_view name) {
  if (name.empty()) return "";
  std::string n(name);
  if (n.find('/') != std::string::npos) return isExecutableFile(n) ? n : "";
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // Only absolute folders count. An empty element (leading, trailing or doubled ":") means
    // the working directory to a shell, and so does a relative one; that is where reports and
    // fetched content live, so a file planted there must never run in place of a tool.
    if (dir.starts_with('/')) {
      std::string candidate = std::string(dir) + "/" + n;
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

Result<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  auto resolved = resolve(program);
  if (!resolved) return std::unexpected(resolved.error());
  RunResult result;
  if (options.StopOnInterrupt && Interrupted()) {
    result.Interrupted = true;
    return result;
  }

  SpawnSetup setup;
  auto spawned = Spawn(*resolved, program, args, options, setup);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  // Forgotten only once reaped: until then the pid cannot name another process.
  struct Forget {
    pid_t Pid;
    ~Forget() { detail::ForgetChild(Pid); }
  } forget{pid};

  // Our copies of the write ends must go, or the reads below would never see the end.
  for (Pipe* p : {&setup.Out, &setup.Err}) {
    if (p->Write >= 0) ::close(p->Write);
    p->Write = -1;
  }

  const bool watchdog = options.Timeout.count() > 0;
  const auto deadline = Clock::now() + options.Timeout;
  const int wake_fd = options.StopOnInterrupt ? InterruptFd() : -1;
  std::optional<Clock::time_point> kill_at;    // interrupted: SIGKILL at this moment
  std::optional<Clock::time_point> killed_at;  // SIGKILL sent
  Clock::time_point last_data{};
  auto kill_now = [&] {
    signalGroup(pid, SIGKILL);
    killed_at = Clock::now();
  };
  auto close_pipes = [&] {
    for (Pipe* p : {&setup.Out, &setup.Err}) {
      if (p->Read >= 0) ::close(p->Read);
      p->Read = -1;
    }
  };

  int status = 0;
  char buf[65536];
  for (;;) {
    const bool pipes_open = setup.Out.Read >= 0 || setup.Err.Read >= 0;
    if (!pipes_open) {
      // Nothing left to read: wait for the child, checking on it while something may still
      // need us to act (the watchdog, an interrupt, the end of the grace).
      const bool may_act = !killed_at && (watchdog || wake_fd >= 0 || kill_at);
      pid_t w = ::waitpid(pid, &status, may_act ? WNOHANG : 0);
      if (w == pid) break;
      if (w < 0) {
        if (errno == EINTR) continue;
        return Fail("could not wait for the child: " + ErrnoText(errno));
      }
    }
    const auto now = Clock::now();
    if (!killed_at && watchdog && now >= deadline) {
      result.TimedOut = true;
      kill_now();
      continue;
    }
    if (!killed_at && kill_at && now >= *kill_at) {
      kill_now();
      continue;
    }
    const auto linger_end = killed_at ? std::max(*killed_at, last_data) + kLinger : now;
    if (killed_at && pipes_open && now >= linger_end) {
      close_pipes();  // killed, but a stray descendant still holds the pipe
      continue;
    }

    auto next = Clock::time_point::max();
    if (!killed_at && watchdog) next = std::min(next, deadline);
    if (!killed_at && kill_at) next = std::min(next, *kill_at);
    if (killed_at && pipes_open) next = std::min(next, linger_end);
    if (!pipes_open) next = std::min(next, now + kChildPoll);
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
    }

    pollfd fds[3];
    int n = 0;
    if (setup.Out.Read >= 0) fds[n++] = {setup.Out.Read, POLLIN, 0};
    if (setup.Err.Read >= 0) fds[n++] = {setup.Err.Read, POLLIN, 0};
    if (wake_fd >= 0 && !kill_at && !killed_at) fds[n++] = {wake_fd, POLLIN, 0};
    int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      close_pipes();  // cannot watch them any more; the child is still waited for
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (fds[i].fd == wake_fd) {
        result.Interrupted = true;
        signalGroup(pid, SIGINT);
        kill_at = Clock::now() + kInterruptGrace;
        continue;
      }
      bool is_out = fds[i].fd == setup.Out.Read;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fds[i].fd);
        (is_out ? setup.Out.Read : setup.Err.Read) = -1;
        continue;
      }
      if (killed_at) last_data = Clock::now();
      if (is_out) {
        deliver(options.Out, STDOUT_FILENO, result.Out, buf, static_cast<size_t>(got));
      } else {
        deliver(options.Err, STDERR_FILENO, result.Err, buf, static_cast<size_t>(got));
      }
    }
  }

  // The leader may have ended on the SIGINT while others of its group ignore it (a shell's
  // background jobs do): the group goes with it. Its id cannot have been given to another
  // process while any member is left, so only ours can be hit.
  if (result.Interrupted) ::kill(-pid, SIGKILL);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.TermSignal = WTERMSIG(status);
  }
  return result;
}

Result<Child> Start(const std::string& program, const std::vector<std::string>& args,
                    const RunOptions& options) {
  if (needsPipe(options.Out) || needsPipe(options.Err)) {
    return Fail("a started child's output can only be shown or discarded");
  }
  auto resolved = resolve(program);
  if (!resolved) return std::unexpected(resolved.error());
  SpawnSetup setup;
  auto pid = Spawn(*resolved, program, args, options, setup);
  if (!pid) return std::unexpected(pid.error());
  return Child(*pid);
}

Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

Child::~Child() {
  Stop();
}

bool Child::Running() {
  if (pid_ < 0) return false;
  siginfo_t info{};
  // Looked at without reaping: while the ended child is not reaped its id, and so its group's,
  // cannot be given to another process, and the rest of its group can still be killed safely.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == 0) {
    return true;
  }
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  detail::ForgetChild(pid_);
  pid_ = -1;
  return false;
}

void Child::Stop(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  signalGroup(pid_, SIGTERM);
  auto kill_at = Clock::now() + grace;
  while (Running()) {
    if (Clock::now() >= kill_at) {
      signalGroup(pid_, SIGKILL);
      kill_at = Clock::time_point::max();  // Running() reaps it once the kill has landed
    }
    ::poll(nullptr, 0, static_cast<int>(kChildPoll.count()));
  }
}

}  // namespace kwa::platform
