#pragma once
/// A throwaway PostgreSQL server for tests: a cluster made by initdb in a temporary folder
/// (data, socket and log), listening on a free port of 127.0.0.1 with password-free access
/// for one user, stopped and removed with its owner. The distribution keeps initdb and pg_ctl
/// off PATH; they are found through pg_config. initdb refuses to run as root, so when the
/// tests do, the server runs as the "postgres" user, which owns the folder.

#include <memory>
#include <string>

#include "platform/files.h"

namespace kwa::testing {

class PostgresServer {
 public:
  /// Makes the cluster, starts it and creates the database `kDatabase`. Look at Missing()
  /// and Failure() before using it.
  PostgresServer();
  /// Stops the server at once (no clean shut-down needed) and removes the folder.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  static constexpr const char* kUser = "kwa";
  static constexpr const char* kDatabase = "kwa_test";

  /// Why there is no server because PostgreSQL's programs are not installed (the tests skip);
  /// empty when they are.
  const std::string& Missing() const { return missing_; }
  /// Why the server did not start although the programs are there (the tests fail); empty
  /// when it runs.
  const std::string& Failure() const { return failure_; }
  bool Running() const { return running_; }

  int Port() const { return port_; }
  /// postgresql://kwa@127.0.0.1:PORT/DATABASE, `kDatabase` by default.
  std::string Address(const std::string& database = kDatabase) const;

  /// Stops the server cleanly (waiting for it); a later connection is refused.
  void Stop();

 private:
  bool start(const std::string& bindir);
  /// Runs one of the server's programs, as "postgres" when we are root; "" when it succeeded,
  /// else what went wrong with its output.
  std::string runServerProgram(const std::string& program, const std::vector<std::string>& args);
  std::string logTail() const;

  std::string missing_, failure_;
  std::unique_ptr<platform::TempDir> dir_;
  std::string bindir_, data_, socket_, log_;
  int port_ = 0;
  bool asPostgres_ = false;
  bool running_ = false;
};

}  // namespace kwa::testing
