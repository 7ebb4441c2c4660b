#include "started_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace kwa::testing {

StartedProgram::StartedProgram(const std::string& program, const RunRequest& request) {
  ChildCommand command(program, request);

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!request.Cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.Cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attr, command.Argv(), command.Envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) std::abort();
  reader_ = std::thread([this, out = out_pipe[0], err = err_pipe[0]] { drain(out, err); });
}

StartedProgram::~StartedProgram() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  if (reader_.joinable()) reader_.join();
}

void StartedProgram::drain(int out_fd, int err_fd) {
  int fds[2] = {out_fd, err_fd};
  std::string* sinks[2] = {&out_, &err_};
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) break;
    }
    pollfd p[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0) continue;
      p[n] = {fds[i], POLLIN, 0};
      which[n++] = i;
    }
    if (::poll(p, static_cast<nfds_t>(n), 100) <= 0) continue;
    for (int k = 0; k < n; ++k) {
      if ((p[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      int i = which[k];
      ssize_t got = ::read(fds[i], buf, sizeof buf);
      if (got <= 0) {
        ::close(fds[i]);
        fds[i] = -1;
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      sinks[i]->append(buf, static_cast<size_t>(got));
    }
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  std::lock_guard<std::mutex> lock(mu_);
  drained_ = true;
}

void StartedProgram::Signal(int sig) const {
  if (!reaped_) ::kill(pid_, sig);
}

std::string StartedProgram::Out() const {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

std::optional<ProgramRun> StartedProgram::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!reaped_) {
    pid_t w = ::waitpid(pid_, &status_, WNOHANG);
    if (w == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The pipes end with the program, unless something it started still holds them: that is
  // given two seconds, then the output read so far is what there is.
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (drained_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  if (reader_.joinable()) reader_.join();
  ProgramRun run;
  run.Status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  std::lock_guard<std::mutex> lock(mu_);
  run.Out = out_;
  run.Err = err_;
  return run;
}

}  // namespace kwa::testing
