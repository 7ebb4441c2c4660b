#pragma once
/// The one place that writes the program's console output. Each call writes one whole line
/// under a lock, so lines of background tasks and of the main thread never tear.
///
/// Texts may carry colour and bold sequences (SGR: "\033[1;32m" ... "\033[0m"). They reach a
/// stream only when it is a terminal and NO_COLOR is not set; otherwise they are taken out on
/// the way, so a pipe or a log file gets the same text without them. The choice is made once
/// per stream, at its first line.

#include <string>
#include <string_view>

namespace kwa::console {

/// Writes `text` followed by "\n" to standard output as one write.
void Line(std::string_view text);
/// Writes `text` exactly as given (it carries its own line breaks) to standard output.
void Raw(std::string_view text);
/// Writes `text` followed by "\n" to standard error as one write.
void ErrLine(std::string_view text);

/// Tagged lines; the tag is padded to seven characters ("[OK]   ", "[ERR]  ", ...).
void Ok(std::string_view text);
void Err(std::string_view text);
void Warn(std::string_view text);
void Info(std::string_view text);
void Debug(std::string_view text);

/// True when colour belongs on a stream: it is a terminal and NO_COLOR is unset. Any value of
/// NO_COLOR turns colour off, the empty one included (`no_color` is getenv's answer).
bool ColorWanted(bool is_terminal, const char* no_color);
/// `text` without its SGR sequences ("\033[", digits, ";" or ":", then "m"). Everything else
/// stays as it is, other escape sequences included.
std::string StripSgr(std::string_view text);

/// Tests: while alive, standard-output lines are appended to a string instead of printed, as
/// the call sites gave them (colour sequences kept).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string Text() const;
};

}  // namespace kwa::console
