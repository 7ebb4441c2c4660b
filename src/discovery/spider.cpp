#include "discovery/spider.h"

#include <mutex>
#include <unordered_set>

#include "discovery/fetch.h"
#include "discovery/patterns.h"
#include "discovery/url.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::discovery {
namespace {

/// wget compares its domain list with bare host names: "127.0.0.1:8080" would match no link
/// and end the crawl at the first page, so the port is left out.
std::string withoutPort(const std::string& domain) {
  size_t colon = domain.rfind(':');
  size_t bracket = domain.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    return domain;
  }
  return domain.substr(0, colon);
}

/// The host of a domain list entry: port and one leading "www." left out, as for Domain.
std::string bareDomain(const std::string& host) {
  std::string bare = withoutPort(host);
  return bare.starts_with("www.") ? bare.substr(4) : bare;
}

/// The session's files for one wget run: a wgetrc and a cookies.txt in a folder only we can
/// read (0700, files 0600), removed with this object. The secrets stay off wget's command
/// line, which every local user can read in the process list.
struct WgetSession {
  std::optional<platform::TempDir> Dir;
  std::vector<std::string> Args;  ///< "--config <wgetrc>", or nothing without a session
};

Result<WgetSession> writeWgetSession(const config::Config& cfg) {
  WgetSession out;
  // The session as discovery holds it knows the host the start page lands on as well.
  config::Session session = CurrentSession();
  if (session.empty()) session = cfg.Session;
  if (session.empty()) return out;
  auto dir = platform::TempDir::Create("web_audit_wget_session_");
  if (!dir) return std::unexpected(dir.error());
  std::string cookies;
  if (session.HasCookies()) {
    cookies = platform::JoinPath({dir->Path(), "cookies.txt"});
    if (auto written = platform::WriteFile(cookies, session.RevealCookieFile(), 0600); !written) {
      return std::unexpected(written.error());
    }
  }
  const std::string rc = platform::JoinPath({dir->Path(), "wgetrc"});
  if (auto written = platform::WriteFile(rc, WgetSessionConfig(session, cookies), 0600); !written) {
    return std::unexpected(written.error());
  }
  out.Args = {"--config", rc};
  out.Dir = std::move(*dir);
  return out;
}

/// Runs wget with `args` and the session's files, its error output into a fresh log (and
/// the console when `show`), and returns the log's text.
Result<std::string> runWget(std::vector<std::string> args, const config::Config& cfg, bool show) {
  if (CurrentSession().HasHeaders() || cfg.Session.HasHeaders()) {
    // wget keeps its "header" lines on a redirect to another host: said once per run, before
    // the first request that could carry them there.
    static std::once_flag said;
    std::call_once(said, [] {
      console::Warn(
          "wget cannot limit --header to the site: after a redirect to another host it sends "
          "the headers there too. Choose the native crawler (--crawler crawler) if they must "
          "stay on the site.");
    });
  }
  auto session = writeWgetSession(cfg);
  if (!session) return Fail("could not write the session for wget: " + session.error().Message);
  args.insert(args.begin(), session->Args.begin(), session->Args.end());
  auto log = platform::TempFile::Create("web_audit_wget_", ".log");
  if (!log) return std::unexpected(log.error());
  platform::RunOptions run;
  run.Err.FileFD = log->FD();
  run.Err.Console = show;
  // wget's exit status says little here (8 for any broken link); its log says what it found.
  (void)platform::Run("wget", args, run);
  log->Close();
  return platform::ReadFile(log->Path());
}

/// Where wget lands when it asks for `url`: one quiet request, tried once, so a site that
/// does not answer costs no more than our own client's time limit.
std::optional<std::string> askWgetLanding(const std::string& url, const config::Config& cfg) {
  auto log =
      runWget({"--spider", "--no-verbose", "--tries", "1", "--timeout", "15", url}, cfg, false);
  if (!log) return std::nullopt;
  return WgetLanding(*log);
}

}  // namespace

std::vector<std::string> WgetArguments(const config::Config& cfg) {
  return WgetArguments(cfg, cfg.BaseURL, cfg.Domain);
}

std::vector<std::string> WgetArguments(const config::Config& cfg, const std::string& startURL,
                                       const std::string& domain) {
  // No "--no-check-certificate": like every other request of ours, wget verifies the peer.
  std::vector<std::string> args = {
      "--spider",
      "--recursive",
      "--no-directories",
      "--execute",
      "robots=off",
      "--domains",
      withoutPort(domain),
      "--reject-regex",
      R"(\.(css|js|png|jpg|jpeg|gif|svg|ico|woff2?|ttf|eot|pdf|zip|mp4|webm|webp|json|txt|xml)(\?.*)?$)",
      startURL};
  if (!cfg.InfoMode) args.push_back("--no-verbose");
  return args;
}

std::string WgetSessionConfig(const config::Session& session, const std::string& cookieFile) {
  std::string text;
  for (const auto& line : session.RevealPlainHeaderLines()) text += "header = " + line + "\n";
  if (session.HasCookies() && !cookieFile.empty()) text += "load_cookies = " + cookieFile + "\n";
  return text;
}

std::vector<std::string> ParseWgetLog(std::string_view log, const std::string& baseURL) {
  return ParseWgetLog(log, std::vector<std::string>{baseURL});
}

std::vector<std::string> ParseWgetLog(std::string_view log, const std::vector<std::string>& bases) {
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
    bool on_site = false;
    for (const auto& base : bases) on_site = on_site || url.starts_with(base);
    if (!on_site) continue;
    if (RE2::PartialMatch(url, exclude)) continue;
    if (!kept.insert(url).second) continue;
    urls.push_back(std::move(url));
  }
  return urls;
}

std::optional<std::string> WgetLanding(std::string_view log) {
  static const RE2 retrieved(R"(\bURL: ?(https?://[^\s"'>]+))", ByteOptions());
  re2::StringPiece input(log.data(), log.size());
  re2::StringPiece url;
  if (!RE2::PartialMatch(input, retrieved, &url)) return std::nullopt;
  return std::string(url.data(), url.size());
}

WgetDiscovery DiscoverWget(const config::Config& cfg) {
  return DiscoverWget(cfg, SiteStart{});
}

WgetDiscovery DiscoverWget(const config::Config& cfg, const SiteStart& start) {
  const std::vector<std::string> base_only = {cfg.BaseURL};
  if (platform::LookPath("wget").empty()) {
    console::Warn("wget not installed — falling back to base URL only.");
    return {base_only, std::nullopt};
  }
  console::Info("Crawling with wget --spider (this may take a moment)...");

  // Where the start lands: known when our own fetch of it succeeded, else asked of wget.
  SiteStart site;
  if (start.URL == cfg.BaseURL && start.Page && start.Page->has_value()) {
    site = SiteStartFrom(cfg.BaseURL, start.LandedURL);
  } else if (auto landed = askWgetLanding(cfg.BaseURL, cfg)) {
    site = SiteStartFrom(cfg.BaseURL, *landed);
    if (site.Redirected()) AnnounceRedirect(site);
  }
  std::vector<std::string> bases = {cfg.BaseURL};
  std::vector<std::string> args = WgetArguments(cfg);
  if (site.Redirected()) {
    // Pages on the landed host: under the moved start address, or anywhere on that host when
    // the start landed on another path.
    if (!site.MovedBase.empty()) {
      bases.push_back(site.MovedBase);
    } else if (auto origin = SplitOrigin(site.LandedURL)) {
      bases.push_back(origin->Origin);
    }
    args = WgetArguments(cfg, site.LandedURL, bareDomain(site.LandedHost));
  }

  auto text = runWget(args, cfg, cfg.InfoMode);
  if (!text) return {base_only, text.error()};
  std::vector<std::string> urls = ParseWgetLog(*text, bases);
  if (urls.empty()) {
    console::Warn("wget spider found no URLs — using base URL only.");
    return {base_only, std::nullopt};
  }
  console::Ok("wget spider discovered " + std::to_string(urls.size()) + " URL(s).");
  return {std::move(urls), std::nullopt};
}

}  // namespace kwa::discovery
