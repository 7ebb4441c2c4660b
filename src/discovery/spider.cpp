#include "discovery/spider.h"

#include <unordered_set>

#include "discovery/patterns.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::discovery {
namespace {

/// wget compares its domain list with bare host names: "127.0.0.1:8080" would match no link
/// and end the crawl at the first page, so the port is left out.
std::string WithoutPort(const std::string& domain) {
  size_t colon = domain.rfind(':');
  size_t bracket = domain.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    return domain;
  }
  return domain.substr(0, colon);
}

}  // namespace

std::vector<std::string> wgetArguments(const config::Config& cfg) {
  // No "--no-check-certificate": like every other request of ours, wget verifies the peer.
  std::vector<std::string> args = {
      "--spider",
      "--recursive",
      "--no-directories",
      "--execute",
      "robots=off",
      "--domains",
      WithoutPort(cfg.Domain),
      "--reject-regex",
      R"(\.(css|js|png|jpg|jpeg|gif|svg|ico|woff2?|ttf|eot|pdf|zip|mp4|webm|webp|json|txt|xml)(\?.*)?$)",
      cfg.BaseURL};
  if (!cfg.InfoMode) args.push_back("--no-verbose");
  return args;
}

std::vector<std::string> parseWgetLog(std::string_view log, const std::string& baseURL) {
  static const RE2 url_pattern(R"(https?://[^\s"'>]+)", ByteOptions());
  static const RE2 exclude(
      R"((?i)\.(css|js|png|jpg|jpeg|gif|svg|ico|woff2?|ttf|eot|pdf|zip|mp4|webm|webp|json|txt|xml)(\?[^"]*)?$)",
      ByteOptions());
  re2::StringPiece input(log.data(), log.size());
  re2::StringPiece match;
  std::vector<std::string> urls;
  std::unordered_set<std::string> kept;
  size_t pos = 0;
  while (pos < log.size() &&
         url_pattern.Match(input, pos, log.size(), RE2::UNANCHORED, &match, 1)) {
    size_t start = static_cast<size_t>(match.data() - log.data());
    pos = start + match.size();
    std::string url(match.data(), match.size());
    // wget heads a broken link's report with the URL and a colon on a line of its own; the
    // colon is no part of the URL.
    if (url.ends_with(":") && (pos == log.size() || log[pos] == '\n' || log[pos] == '\r')) {
      url.pop_back();
    }
    if (!url.starts_with(baseURL)) continue;
    if (RE2::PartialMatch(url, exclude)) continue;
    if (!kept.insert(url).second) continue;
    urls.push_back(std::move(url));
  }
  return urls;
}

WgetDiscovery DiscoverWget(const config::Config& cfg) {
  const std::vector<std::string> base_only = {cfg.BaseURL};
  if (platform::LookPath("wget").empty()) {
    console::Warn("wget not installed — falling back to base URL only.");
    return {base_only, std::nullopt};
  }
  console::Info("Crawling with wget --spider (this may take a moment)...");
  std::vector<std::string> args = wgetArguments(cfg);

  auto log = platform::TempFile::Create("web_audit_wget_", ".log");
  if (!log) return {base_only, log.error()};

  platform::RunOptions run;
  run.err.file_fd = log->fd();
  run.err.console = cfg.InfoMode;
  // wget's exit status says little here (8 for any broken link); its log says what it found.
  (void)platform::Run("wget", args, run);
  log->Close();

  auto text = platform::ReadFile(log->path());
  if (!text) return {base_only, text.error()};
  std::vector<std::string> urls = parseWgetLog(*text, cfg.BaseURL);
  if (urls.empty()) {
    console::Warn("wget spider found no URLs — using base URL only.");
    return {base_only, std::nullopt};
  }
  console::Ok("wget spider discovered " + std::to_string(urls.size()) + " URL(s).");
  return {std::move(urls), std::nullopt};
}

}  // namespace kwa::discovery
