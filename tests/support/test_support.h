#pragma once
/// Helpers shared by the tests: running the built binary, scratch folders and fake tools.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kwa::testing {

/// The source tree and the built program, fixed at build time.
inline constexpr const char* kSourceDir = KWA_SOURCE_DIR;
inline constexpr const char* kBinary = KWA_BINARY;

/// A fresh folder under the temporary directory, removed with its content at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  /// Writes a file below the folder (parents created) and returns its path.
  std::string Write(const std::string& relative, const std::string& content,
                    bool executable = false) const;

 private:
  std::string path_;
};

struct ProgramRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

/// What to run the program with: its arguments, working folder and environment changes.
struct RunRequest {
  std::vector<std::string> Args;
  std::string Cwd;                         ///< empty: the current directory
  std::map<std::string, std::string> Env;  ///< set (or replace) these variables
  std::vector<std::string> Unset;          ///< remove these variables
};

/// The argument and environment arrays of a child, built before a fork or spawn so the child
/// makes no allocation: `program` then the request's arguments, and our environment with the
/// request's variables set or removed. Neither copied nor moved: the arrays point into it.
class ChildCommand {
 public:
  ChildCommand(const std::string& program, const RunRequest& request);
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;
  char** Argv() { return argv_.data(); }
  char** Envp() { return envp_.data(); }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

/// Runs `program` to its end with both streams captured.
ProgramRun RunProgram(const std::string& program, const RunRequest& request);

/// Runs the built korvane-web-audit.
inline ProgramRun RunBinary(const RunRequest& request) {
  return RunProgram(kBinary, request);
}

/// A folder to put on PATH holding shell-script stand-ins for outside tools, plus links to
/// the real system commands the stand-ins (and the program) may need.
class FakeBin {
 public:
  explicit FakeBin(const ScratchDir& scratch, const std::string& name = "bin");
  const std::string& Path() const { return path_; }
  /// Adds an executable shell script named `tool` with the given body (after "#!/bin/sh").
  void AddScript(const std::string& tool, const std::string& body) const;
  /// Adds a link to the real command `tool` found on the current PATH.
  void LinkReal(const std::string& tool) const;
  /// Adds a stand-in that fails at once for each of `tools`: the tools a test does not look at.
  void AddFailing(const std::vector<std::string>& tools) const;
  /// A PATH that finds the stand-ins first, then what ours finds (/usr/bin:/bin without one).
  std::string SearchPath() const;

 private:
  std::string path_;
};

/// Reads a whole file, or "" when it cannot.
std::string Slurp(const std::string& path);
/// Reads tests/fixtures/<relative> of the source tree, or "" when it cannot.
std::string ReadFixture(const std::string& relative);
/// True when `path` is an existing folder with nothing in it.
bool IsEmptyDir(const std::string& path);
/// Validates the JSON file `document` against docs/results.schema.json with Debian's
/// python3-jsonschema (Draft 2020-12): "" when valid, else the validator's complaints.
std::string ResultsSchemaErrors(const std::string& document);
/// The same against docs/<schemaName> ("history.schema.json").
std::string SchemaErrors(const std::string& schemaName, const std::string& document);

/// Number of non-overlapping occurrences of `needle` in `hay`.
size_t CountOf(const std::string& hay, const std::string& needle);

/// The lines of a text, in order, without their line breaks.
std::vector<std::string> Lines(const std::string& text);
/// The folders directly inside `dir`, as full paths, sorted; none when it cannot be read.
std::vector<std::string> Folders(const std::string& dir);
/// True once `path` exists, checked every 50 ms; false when `limit` passes first.
bool AppearsWithin(const std::string& path, std::chrono::seconds limit);

}  // namespace kwa::testing
