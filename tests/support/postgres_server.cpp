#include "postgres_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "free_port.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kwa::testing {

namespace {

using namespace std::chrono_literals;

bool hasServerPrograms(const std::string& bindir) {
  return !bindir.empty() && ::access((bindir + "/initdb").c_str(), X_OK) == 0 &&
         ::access((bindir + "/pg_ctl").c_str(), X_OK) == 0 &&
         ::access((bindir + "/createdb").c_str(), X_OK) == 0;
}

/// The folder of initdb and pg_ctl: pg_config's bindir, or the newest
/// /usr/lib/postgresql/<major>/bin holding them (pg_config may come from another package than
/// the server's, and name a folder without them).
std::string serverBinDir() {
  if (const std::string config = platform::LookPath("pg_config"); !config.empty()) {
    platform::RunOptions options;
    options.Out.Capture = true;
    options.Timeout = 10s;
    if (auto run = platform::Run(config, {"--bindir"}, options); run && run->Ok()) {
      const std::string dir(platform::Trim(run->Out));
      if (hasServerPrograms(dir)) return dir;
    }
  }
  std::string best;
  int bestMajor = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    const int major = std::atoi(name.c_str());
    const std::string dir = entry.path().string() + "/bin";
    if (major > bestMajor && hasServerPrograms(dir)) {
      best = dir;
      bestMajor = major;
    }
  }
  return best;
}

}  // namespace

PostgresServer::PostgresServer() {
  bindir_ = serverBinDir();
  if (bindir_.empty()) {
    missing_ =
        "PostgreSQL's server programs (initdb, pg_ctl) are not installed: neither pg_config "
        "--bindir nor /usr/lib/postgresql/*/bin has them (scripts/setup.sh installs them)";
    return;
  }
  asPostgres_ = ::geteuid() == 0;
  const passwd* owner = nullptr;
  if (asPostgres_) {
    owner = ::getpwnam("postgres");
    if (owner == nullptr) {
      missing_ = "the tests run as root, which initdb refuses, and there is no postgres user";
      return;
    }
    if (platform::LookPath("runuser").empty()) {
      missing_ = "the tests run as root, which initdb refuses, and runuser is not installed";
      return;
    }
  }
  auto dir = platform::TempDir::Create("kwa_pg_");
  if (!dir) {
    failure_ = "no temporary folder: " + dir.error().Message;
    return;
  }
  dir_ = std::make_unique<platform::TempDir>(std::move(*dir));
  data_ = dir_->Path() + "/data";
  socket_ = dir_->Path() + "/socket";
  log_ = dir_->Path() + "/server.log";
  ::mkdir(socket_.c_str(), 0700);
  if (asPostgres_) {
    for (const std::string& path : {dir_->Path(), socket_}) {
      if (::chown(path.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
        failure_ = "cannot give " + path + " to the postgres user: " + platform::ErrnoText(errno);
        return;
      }
    }
  }
  if (const std::string err = runServerProgram(
          bindir_ + "/initdb",
          {"-D", data_, "-A", "trust", "-U", kUser, "-E", "UTF8", "--locale=C", "--no-sync"});
      !err.empty()) {
    failure_ = "initdb failed: " + err;
    return;
  }
  // The port was free a moment ago; another program may take it first, hence a few tries.
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) running_ = start(bindir_);
  if (!running_) return;

  platform::RunOptions options;
  options.Out.Capture = options.Err.Capture = true;
  options.Timeout = 30s;
  auto made = platform::Run(
      bindir_ + "/createdb",
      {"-h", "127.0.0.1", "-p", std::to_string(port_), "-U", kUser, kDatabase}, options);
  if (!made || !made->Ok()) {
    failure_ = "createdb failed: " + platform::RunFailure(made) + (made ? " " + made->Err : "");
  }
}

bool PostgresServer::start(const std::string& bindir) {
  port_ = FreePort();
  // pg_ctl hands -o to the server through a shell: the paths are quoted for it.
  const std::string serverOptions = "-k '" + socket_ + "' -p " + std::to_string(port_) +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off";
  const std::string err =
      runServerProgram(bindir + "/pg_ctl",
                       {"-D", data_, "-l", log_, "-w", "-t", "30", "-o", serverOptions, "start"});
  if (err.empty()) {
    failure_.clear();
    return true;
  }
  failure_ = "pg_ctl start failed: " + err + "; the server's log: " + logTail();
  return false;
}

std::string PostgresServer::runServerProgram(const std::string& program,
                                             const std::vector<std::string>& args) {
  platform::RunOptions options;
  options.Out.Capture = options.Err.Capture = true;
  options.Timeout = 90s;
  Result<platform::RunResult> run;
  if (asPostgres_) {
    std::vector<std::string> all = {"-u", "postgres", "--", program};
    all.insert(all.end(), args.begin(), args.end());
    run = platform::Run("runuser", all, options);
  } else {
    run = platform::Run(program, args, options);
  }
  if (run && run->Ok()) return "";
  return platform::RunFailure(run) + (run ? " " + run->Out + " " + run->Err : "");
}

std::string PostgresServer::logTail() const {
  auto text = platform::ReadFile(log_);
  if (!text) return "(none)";
  return text->size() > 2000 ? text->substr(text->size() - 2000) : *text;
}

std::string PostgresServer::Address(const std::string& database) const {
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

void PostgresServer::Stop() {
  if (!running_) return;
  runServerProgram(bindir_ + "/pg_ctl", {"-D", data_, "-m", "fast", "-w", "-t", "30", "stop"});
  running_ = false;
}

PostgresServer::~PostgresServer() {
  if (running_) {
    runServerProgram(bindir_ + "/pg_ctl",
                     {"-D", data_, "-m", "immediate", "-w", "-t", "30", "stop"});
  }
  // dir_ goes last, with everything in it.
}

}  // namespace kwa::testing
