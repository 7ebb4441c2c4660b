/// The session flags and a cookies file: any bytes, split at 0x1E into the --header texts,
/// the --cookie texts (each list split at 0x1F), the cookie file's text and a site host.
/// Every value is wrapped in two markers that no message, place or name of ours holds, so
/// the oracle can tell a secret from the rest: no printed text of a session (a refusal, the
/// masked form) holds a marker, and a JSON text of every value, scrubbed, holds none either.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/session.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kOpen = "QsecretOPEN";
constexpr std::string_view kClose = "QsecretSHUT";

std::vector<std::string> Split(std::string_view text, char at) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(at, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

/// "Name: value" or "name=value" with the value wrapped in the markers.
std::string Wrapped(const std::string& flag, char sep) {
  auto at = flag.find(sep);
  if (at == std::string::npos) return flag;
  return flag.substr(0, at + 1) + std::string(kOpen) + flag.substr(at + 1) + std::string(kClose);
}

/// Each cookie line's seventh field wrapped in the markers.
std::string WrappedFile(std::string_view text) {
  std::string out;
  for (const auto& line : Split(text, '\n')) {
    auto fields = Split(line, '\t');
    if (fields.size() >= 7) {
      fields[6] = std::string(kOpen) + fields[6] + std::string(kClose);
    }
    for (size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? "\t" : "") + fields[i];
    out += '\n';
  }
  return out;
}

void MustHoldNoSecret(const std::string& printed) {
  if (printed.find(kOpen) != std::string::npos || printed.find(kClose) != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A name or domain spelled like a marker would be printed as names are: not a secret.
  if (input.find("Qsecret") != std::string_view::npos) return 0;
  auto parts = Split(input, '\x1e');
  parts.resize(4);
  std::vector<std::string> headers, cookies;
  for (const auto& h : Split(parts[0], '\x1f')) headers.push_back(Wrapped(h, ':'));
  for (const auto& c : Split(parts[1], '\x1f')) cookies.push_back(Wrapped(c, '='));
  std::optional<kwa::platform::TempFile> file;
  if (!parts[2].empty()) {
    file.emplace(*kwa::platform::TempFile::Create("kwa_fuzz_cookies_", ".txt"));
    (void)kwa::platform::WriteFile(file->Path(), WrappedFile(parts[2]), 0600);
  }
  auto session =
      kwa::config::Session::FromFlags(headers, cookies, file ? file->Path() : "", 1'800'000'000);
  if (!session) {
    MustHoldNoSecret(session.error().Message);
    return 0;
  }
  const kwa::config::Session site = session->ForSite(parts[3].empty() ? "h.test" : parts[3]);
  MustHoldNoSecret(session->Masked());
  MustHoldNoSecret(site.Masked());
  // What a tool may echo: every value in a JSON text, as a tool would write it.
  nlohmann::json echoed = nlohmann::json::array();
  for (const auto& h : session->RevealPlainHeaders()) echoed.push_back(h.Value);
  for (const auto& c : session->RevealCookies()) echoed.push_back(c.Value);
  MustHoldNoSecret(kwa::config::Scrub(
      echoed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), *session));
  MustHoldNoSecret(kwa::config::Scrub(
      echoed.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace), *session));
  return 0;
}
