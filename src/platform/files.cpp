#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace kwa::platform {

std::string ErrnoText(int err) {
  return std::strerror(err);
}

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0') return t;
  return "/tmp";
}

Result<TempFile> TempFile::Create(const std::string& prefix, const std::string& suffix) {
  std::string tmpl = TempDirectory() + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // Registered as it is made, so that even a forced exit on a second signal removes it.
  auto registry = detail::LockTempRegistry();
  // mkstemps opens with O_CREAT|O_EXCL and retries other names on a clash.
  int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return Fail("open " + tmpl + ": " + ErrnoText(errno));
  detail::RememberTempPath(buf.data());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return TempFile(std::string(buf.data()), fd);
}

Result<TempFile> PrivateTempFile(const std::string& prefix, const std::string& suffix,
                                 std::string_view content) {
  auto file = TempFile::Create(prefix, suffix);
  if (!file) return std::unexpected(file.error());
  // mkstemps makes the file 0600 whatever the umask; said again in case a system differs.
  ::fchmod(file->FD(), 0600);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(file->FD(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("write " + file->Path() + ": " + ErrnoText(errno));
    done += static_cast<size_t>(n);
  }
  file->Close();
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    this->~TempFile();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TempFile::~TempFile() {
  Close();
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  detail::ForgetTempPath(path_);
}

void TempFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<TempDir> TempDir::Create(const std::string& prefix) {
  std::string tmpl = TempDirectory() + "/" + prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  auto registry = detail::LockTempRegistry();
  if (::mkdtemp(buf.data()) == nullptr) return Fail("mkdir " + tmpl + ": " + ErrnoText(errno));
  detail::RememberTempPath(buf.data());
  return TempDir(std::string(buf.data()));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    this->~TempDir();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Removed before it is forgotten: a forced exit in between removes it once more, never not.
  RemoveAll(path_);
  detail::ForgetTempPath(path_);
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail("read " + path + ": " + ErrnoText(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status WriteFile(const std::string& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail("write " + path + ": " + ErrnoText(err));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return Fail("close " + path + ": " + ErrnoText(errno));
  return {};
}

Status WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode) {
  // The same folder keeps the rename on one file system; the name is unique to this process
  // and thread, and O_EXCL refuses anything already there.
  static std::atomic<uint64_t> counter{0};
  const std::string tmp =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Fail("open " + tmp + ": " + ErrnoText(errno));
  auto fail = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(what + " " + tmp + ": " + ErrnoText(err));
  };
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return fail("fsync", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail("close " + tmp + ": " + ErrnoText(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Fail("rename " + tmp + ": " + ErrnoText(err));
  }
  return {};
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  if (joined.empty()) return "";
  std::string norm = fs::path(joined).lexically_normal().string();
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  return norm;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return JoinPath({path});
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return JoinPath({ec ? std::string() : cwd.string(), path});
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {
void walk(const fs::path& dir, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  for (const auto& e : entries) {
    std::error_code tec;
    if (e.is_directory(tec) && !e.is_symlink(tec)) {
      walk(e.path(), out);
    } else if (!tec) {
      out.push_back(e.path().string());
    }
  }
}
}  // namespace

std::vector<std::string> WalkFiles(const std::string& root) {
  std::vector<std::string> out;
  walk(fs::path(root), out);
  return out;
}

void RemoveAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace kwa::platform
