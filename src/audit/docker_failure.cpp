#include "audit/docker_failure.h"

#include <cctype>
#include <string_view>

namespace kwa::audit {
namespace {

bool has(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

/// The last line of docker's error stream with text on it, without colour codes or control
/// bytes (which would garble a console line or a report) and cut to a readable length: the
/// line that says what went wrong when no rule below knows it.
std::string lastLine(std::string_view err) {
  std::string clean;
  for (size_t i = 0; i < err.size(); ++i) {
    const auto c = static_cast<unsigned char>(err[i]);
    if (c == 0x1b && i + 1 < err.size() && err[i + 1] == '[') {
      i += 2;  // a colour code: ESC [ parameters, then one letter
      while (i < err.size() && !std::isalpha(static_cast<unsigned char>(err[i]))) ++i;
      continue;
    }
    if (c == '\n') {
      clean += '\n';
    } else if (c >= 0x20 && c != 0x7f) {
      clean += static_cast<char>(c);
    }
  }
  std::string_view text = clean;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  auto nl = text.rfind('\n');
  std::string_view line = nl == std::string_view::npos ? text : text.substr(nl + 1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  constexpr size_t kMax = 200;
  if (line.size() <= kMax) return std::string(line);
  return std::string(line.substr(0, kMax)) + "…";
}

}  // namespace

std::string ContainerFailure(const ContainerScan& scan, const platform::RunResult& run) {
  const std::string skip = "or leave the scan out with --skip " + scan.SkipName;
  const std::string_view err = run.Err;
  if (has(err, "Cannot connect to the Docker daemon") || has(err, "Is the docker daemon running")) {
    return "Docker's engine is not running (the docker client cannot reach it): start it, for "
           "example with \"sudo systemctl start docker\", " +
           skip;
  }
  if (has(err, "permission denied") && has(err, "docker")) {
    return "this user may not use Docker (permission denied on its socket): add the user to the "
           "docker group, " +
           skip;
  }
  if (has(err, "Unable to find image") || has(err, "pull access denied") ||
      has(err, "manifest unknown") || has(err, "repository does not exist")) {
    return "the image " + scan.Image +
           " is not on this machine and could not be pulled: run \"docker pull " + scan.Image +
           "\" where its registry can be reached, name another image, " + skip;
  }
  const std::string line = lastLine(err);
  const std::string said = line.empty() ? std::string() : ": " + line;
  if (run.ExitCode == 125) {
    return "Docker could not start the " + scan.Tool + " container (exit status 125" + said +
           "): see Docker's message, " + skip;
  }
  return scan.Tool + " ended without a result (" + run.Describe() + said + "), " + skip;
}

}  // namespace kwa::audit
