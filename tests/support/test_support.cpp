#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace kwa::testing {

ScratchDir::ScratchDir() {
  std::string tmpl = platform::TempDirectory() + "/kwa_test_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  platform::RemoveAll(path_);
}

std::string ScratchDir::Write(const std::string& relative, const std::string& content,
                              bool executable) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  if (executable) ::chmod(p.c_str(), 0755);
  return p.string();
}

ChildCommand::ChildCommand(const std::string& program, const RunRequest& request) {
  args_ = {program};
  args_.insert(args_.end(), request.Args.begin(), request.Args.end());
  for (auto& s : args_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool dropped = request.Env.contains(name);
    for (const auto& u : request.Unset) dropped = dropped || u == name;
    if (!dropped) env_.push_back(std::move(entry));
  }
  for (const auto& [k, v] : request.Env) env_.push_back(k + "=" + v);
  for (auto& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

ProgramRun RunProgram(const std::string& program, const RunRequest& request) {
  // Arguments and environment are built before the fork: the test process has server
  // threads, and a child of a threaded process that allocates (setenv, vectors) can hang on
  // a lock another thread held at the fork. The child only makes async-signal-safe calls.
  ChildCommand command(program, request);

  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (!request.Cwd.empty() && ::chdir(request.Cwd.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), command.Argv(), command.Envp());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProgramRun run;
  // Drain both pipes together so a chatty child cannot block on a full pipe.
  std::string* sinks[2] = {&run.Out, &run.Err};
  int fds[2] = {out_pipe[0], err_pipe[0]};
  bool open[2] = {true, true};
  char buf[65536];
  while (open[0] || open[1]) {
    fd_set set;
    FD_ZERO(&set);
    int maxfd = -1;
    for (int i = 0; i < 2; ++i) {
      if (open[i]) {
        FD_SET(fds[i], &set);
        maxfd = std::max(maxfd, fds[i]);
      }
    }
    if (::select(maxfd + 1, &set, nullptr, nullptr, nullptr) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!open[i] || !FD_ISSET(fds[i], &set)) continue;
      ssize_t n = ::read(fds[i], buf, sizeof buf);
      if (n <= 0) {
        open[i] = false;
        ::close(fds[i]);
      } else {
        sinks[i]->append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

FakeBin::FakeBin(const ScratchDir& scratch, const std::string& name)
    : path_(scratch.Path() + "/" + name) {
  fs::create_directories(path_);
}

void FakeBin::AddScript(const std::string& tool, const std::string& body) const {
  std::string p = path_ + "/" + tool;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
}

void FakeBin::LinkReal(const std::string& tool) const {
  std::string real = platform::LookPath(tool);
  if (real.empty()) return;
  std::error_code ec;
  fs::create_symlink(real, path_ + "/" + tool, ec);
}

void FakeBin::AddFailing(const std::vector<std::string>& tools) const {
  for (const auto& tool : tools) AddScript(tool, "exit 1");
}

std::string FakeBin::SearchPath() const {
  const char* path = std::getenv("PATH");
  return path_ + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ReadFixture(const std::string& relative) {
  return Slurp(std::string(kSourceDir) + "/tests/fixtures/" + relative);
}

bool IsEmptyDir(const std::string& path) {
  std::error_code ec;
  return fs::is_empty(path, ec) && !ec;
}

size_t CountOf(const std::string& hay, const std::string& needle) {
  if (needle.empty()) return 0;
  size_t n = 0;
  for (size_t pos = hay.find(needle); pos != std::string::npos;
       pos = hay.find(needle, pos + needle.size()))
    ++n;
  return n;
}

std::string ResultsSchemaErrors(const std::string& document) {
  return SchemaErrors("results.schema.json", document);
}

std::string SchemaErrors(const std::string& schemaName, const std::string& document) {
  const std::string schema = std::string(kSourceDir) + "/docs/" + schemaName;
  RunRequest request;
  request.Args = {"-c",
                  "import json, sys, jsonschema\n"
                  "schema = json.load(open(sys.argv[1]))\n"
                  "jsonschema.Draft202012Validator.check_schema(schema)\n"
                  "v = jsonschema.Draft202012Validator(schema)\n"
                  "errors = list(v.iter_errors(json.load(open(sys.argv[2]))))\n"
                  "for e in errors: print(list(e.absolute_path), e.message)\n"
                  "sys.exit(1 if errors else 0)\n",
                  schema, document};
  ProgramRun run = RunProgram("/usr/bin/python3", request);
  if (run.Status == 0) return "";
  return "validator exit " + std::to_string(run.Status) + ": " + run.Out + run.Err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> Folders(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory()) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool AppearsWithin(const std::string& path, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    if (std::filesystem::exists(path)) return true;
  }
  return false;
}

}  // namespace kwa::testing
