#pragma once
/// Files and temporary files. Temporary files and folders get unique, unpredictable names,
/// are created exclusively, and are removed by their owner's destructor on every way out; a
/// program that exits at once on a second interrupt removes the live ones first
/// (platform/interrupt).

#include <string>
#include <vector>

#include "platform/error.h"

namespace kwa::platform {

/// The system's temporary directory: $TMPDIR when set and not empty, else "/tmp".
std::string TempDirectory();

/// A temporary file named <tmp>/<prefix>XXXXXX<suffix>, created with O_EXCL (mkstemps).
class TempFile {
 public:
  static Result<TempFile> Create(const std::string& prefix, const std::string& suffix);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& Path() const { return path_; }
  /// The descriptor opened at creation; -1 once closed.
  int FD() const { return fd_; }
  void Close();

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

/// A temporary file (see TempFile) holding `content`, closed, readable by our user alone
/// (0600): the way a secret reaches a child program without its command line.
Result<TempFile> PrivateTempFile(const std::string& prefix, const std::string& suffix,
                                 std::string_view content);

/// A temporary folder named <tmp>/<prefix>XXXXXX (mkdtemp, mode 0700), removed with its content.
class TempDir {
 public:
  static Result<TempDir> Create(const std::string& prefix);
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& Path() const { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

/// Reads a whole file. The error message names the cause as the system gives it.
Result<std::string> ReadFile(const std::string& path);
/// Creates or truncates `path` with `mode` (before umask) and writes `content` in one call.
Status WriteFile(const std::string& path, std::string_view content, unsigned mode = 0644);
/// Writes `content` to a fresh file beside `path` and renames it over `path`, so a reader
/// sees the old file or the whole new one, never a part; the temporary file goes on failure.
Status WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);
/// Joins path elements with "/", dropping empty elements and normalising the result
/// (no "." elements, no doubled separators). An empty list gives "".
std::string JoinPath(const std::vector<std::string>& parts);
/// `path` from the root: a relative one is taken from the working directory, then normalised
/// as JoinPath does. A browser opens only such a path as a file address. "" stays "".
std::string AbsolutePath(const std::string& path);
/// True when the file system has any entry at `path` (no test for type or permissions).
bool Exists(const std::string& path);
/// Regular files under `root`, depth first, each folder's entries in lexical order.
/// Unreadable entries are passed over; a missing root gives an empty list.
std::vector<std::string> WalkFiles(const std::string& root);
/// Removes a file or a whole tree; errors are ignored.
void RemoveAll(const std::string& path);
/// The "strerror" text of an errno value.
std::string ErrnoText(int err);

}  // namespace kwa::platform
