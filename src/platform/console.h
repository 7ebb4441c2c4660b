#pragma once
/// The one place that writes the program's console output. Each call writes one whole line
/// under a lock, so lines of background tasks and of the main thread never tear.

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

/// Tests: while alive, standard-output lines are appended to a string instead of printed.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string Text() const;
};

}  // namespace kwa::console
