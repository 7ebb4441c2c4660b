#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files.h"

extern char** environ;

namespace kwa::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void WriteAll(int fd, const char* data, size_t size) {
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
bool NeedsPipe(const Sink& s) {
  return s.capture || s.file_fd >= 0;
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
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
  int read = -1;
  int write = -1;
};

Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("pipe: " + ErrnoText(errno));
  return Pipe{fds[0], fds[1]};
}

/// Owns the spawn attributes and file actions and the pipe ends for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  Pipe out, err;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int fd : {out.read, out.write, err.read, err.write}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

Status ConnectStream(SpawnSetup& s, const Sink& sink, int target, Pipe& pipe) {
  if (NeedsPipe(sink)) {
    auto p = MakePipe();
    if (!p) return std::unexpected(p.error());
    pipe = *p;
    posix_spawn_file_actions_adddup2(&s.actions, pipe.write, target);
  } else if (!sink.console) {
    posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", O_WRONLY, 0);
  }
  return {};
}

void Deliver(const Sink& sink, int console_fd, std::string& keep, const char* data, size_t n) {
  if (sink.capture) keep.append(data, n);
  if (sink.file_fd >= 0) WriteAll(sink.file_fd, data, n);
  if (sink.console) WriteAll(console_fd, data, n);
}

void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

std::string RunResult::Describe() const {
  if (timed_out) {
    return "timed out";
  }
  if (term_signal != 0) return std::string("signal: ") + ::strsignal(term_signal);
  return "exit status " + std::to_string(exit_code);
}

std::string RunFailure(const Result<RunResult>& run) {
  if (!run) return run.error().message;
  return run->Describe();
}

std::string LookPath(std::string_view name) {
  if (name.empty()) return "";
  std::string n(name);
  if (n.find('/') != std::string::npos) return IsExecutableFile(n) ? n : "";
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
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

Result<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::string resolved = LookPath(program);
  if (resolved.empty()) {
    return Fail("exec: \"" + program + "\": executable file not found in $PATH");
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (auto s = ConnectStream(setup, options.out, STDOUT_FILENO, setup.out); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = ConnectStream(setup, options.err, STDERR_FILENO, setup.err); !s) {
    return std::unexpected(s.error());
  }
  // With a watchdog the child leads its own process group, so the whole tree can be ended.
  const bool watchdog = options.timeout.count() > 0;
  if (watchdog) {
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }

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
  if (!options.env.empty()) {
    env_store = MergedEnvironment(options.env);
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, resolved.c_str(), &setup.actions, &setup.attr, argv.data(), env);
  if (rc != 0) return Fail("fork/exec " + resolved + ": " + ErrnoText(rc));

  // Our copies of the write ends must go, or the reads below would never see the end.
  for (Pipe* p : {&setup.out, &setup.err}) {
    if (p->write >= 0) ::close(p->write);
    p->write = -1;
  }

  RunResult result;
  const auto deadline = Clock::now() + options.timeout;
  auto remaining_ms = [&]() -> int {
    if (!watchdog) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
  };

  char buf[65536];
  while (setup.out.read >= 0 || setup.err.read >= 0) {
    pollfd fds[2];
    int n = 0;
    if (setup.out.read >= 0) fds[n++] = {setup.out.read, POLLIN, 0};
    if (setup.err.read >= 0) fds[n++] = {setup.err.read, POLLIN, 0};
    int timeout = result.timed_out ? 200 : remaining_ms();
    int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      if (result.timed_out) break;  // killed, but a stray descendant still holds the pipe
      result.timed_out = true;
      KillGroup(pid);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      bool is_out = fds[i].fd == setup.out.read;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fds[i].fd);
        (is_out ? setup.out.read : setup.err.read) = -1;
        continue;
      }
      if (is_out) {
        Deliver(options.out, STDOUT_FILENO, result.out, buf, static_cast<size_t>(got));
      } else {
        Deliver(options.err, STDERR_FILENO, result.err, buf, static_cast<size_t>(got));
      }
    }
  }

  int status = 0;
  for (;;) {
    pid_t w = ::waitpid(pid, &status, watchdog && !result.timed_out ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail("wait: " + ErrnoText(errno));
    }
    // No pipes left to watch: poll the child until it ends or the watchdog fires.
    if (remaining_ms() == 0) {
      result.timed_out = true;
      KillGroup(pid);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace kwa::platform
