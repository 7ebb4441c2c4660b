#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kwa::console {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
/// Non-null while a Capture is alive; guarded by lock().
std::string* captured = nullptr;

void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

/// Whether `fd` (standard output or error) gets colour; asked once per stream and kept, so a
/// run never switches halfway.
bool colorOn(int fd) {
  static const bool out = ColorWanted(::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
  static const bool err = ColorWanted(::isatty(STDERR_FILENO) == 1, std::getenv("NO_COLOR"));
  return fd == STDOUT_FILENO ? out : err;
}

void writeText(int fd, std::string_view text, bool newline) {
  std::string line(text);
  if (newline) line += '\n';
  std::lock_guard<std::mutex> guard(lock());
  if (fd == STDOUT_FILENO && captured != nullptr) {
    *captured += line;
    return;
  }
  if (!colorOn(fd)) line = StripSgr(line);
  // Whatever stdio buffered (from a library, say) goes first so the order stays true.
  std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
  writeAll(fd, line);
}

void tagged(std::string_view tag, std::string_view text) {
  // Tags are padded to seven characters; "[DEBUG]" fills them and takes one space after it.
  std::string line(tag);
  line.resize(line.size() < 7 ? 7 : line.size() + 1, ' ');
  line += text;
  writeText(STDOUT_FILENO, line, true);
}

}  // namespace

bool ColorWanted(bool is_terminal, const char* no_color) {
  return is_terminal && no_color == nullptr;
}

std::string StripSgr(std::string_view text) {
  if (text.find('\033') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() &&
             ((text[j] >= '0' && text[j] <= '9') || text[j] == ';' || text[j] == ':')) {
        ++j;
      }
      if (j < text.size() && text[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

void Line(std::string_view text) {
  writeText(STDOUT_FILENO, text, true);
}
void Raw(std::string_view text) {
  writeText(STDOUT_FILENO, text, false);
}
void ErrLine(std::string_view text) {
  writeText(STDERR_FILENO, text, true);
}
void Ok(std::string_view text) {
  tagged("[OK]", text);
}
void Err(std::string_view text) {
  tagged("[ERR]", text);
}
void Warn(std::string_view text) {
  tagged("[WARN]", text);
}
void Info(std::string_view text) {
  tagged("[INFO]", text);
}
void Debug(std::string_view text) {
  tagged("[DEBUG]", text);
}

namespace {
std::string capture_buffer;
}

Capture::Capture() {
  std::lock_guard<std::mutex> guard(lock());
  capture_buffer.clear();
  captured = &capture_buffer;
}
Capture::~Capture() {
  std::lock_guard<std::mutex> guard(lock());
  captured = nullptr;
}
std::string Capture::Text() const {
  std::lock_guard<std::mutex> guard(lock());
  return capture_buffer;
}

}  // namespace kwa::console
