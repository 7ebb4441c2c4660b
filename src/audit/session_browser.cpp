#include "audit/session_browser.h"

#include <charconv>
#include <thread>

#include "audit/browser_cookies.h"
#include "audit/session_extension.h"
#include "platform/interrupt.h"

namespace kwa::audit {

std::optional<int> ReadDevToolsPort(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  int port = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), port);
  if (ec != std::errc() || end != line.data() + line.size() || port <= 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

std::vector<std::string> SessionBrowser::Arguments(const std::string& profileDir,
                                                   const std::string& extensionDir, bool root) {
  // Lighthouse's own launcher starts its browser with much the same quiet settings: nothing
  // of the browser's own traffic or background work in the measurement.
  std::string disabled =
      "Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
      "InterestFeedContentSuggestions,CertificateTransparencyComponentUpdater,"
      "AutofillServerCommunication,PrivacySandboxSettings4";
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-dev-shm-usage",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-client-side-phishing-detection",
                                   "--disable-sync",
                                   "--disable-default-apps",
                                   "--mute-audio",
                                   "--disable-backgrounding-occluded-windows",
                                   "--disable-renderer-backgrounding",
                                   "--disable-background-timer-throttling",
                                   "--disable-ipc-flooding-protection",
                                   "--disable-hang-monitor",
                                   "--password-store=basic",
                                   "--use-mock-keychain",
                                   "--user-data-dir=" + profileDir,
                                   "--remote-debugging-pipe",
                                   "--remote-debugging-address=127.0.0.1",
                                   "--remote-debugging-port=0"};
  if (root) args.insert(args.begin() + 1, "--no-sandbox");
  if (!extensionDir.empty()) {
    args.push_back("--load-extension=" + extensionDir);
    // Chromium loads an unpacked extension from the command line only with this feature off.
    disabled += ",DisableLoadExtensionCommandLineSwitch";
  }
  args.push_back("--disable-features=" + disabled);
  args.emplace_back("about:blank");
  return args;
}

Result<std::unique_ptr<SessionBrowser>> SessionBrowser::Launch(const std::string& chrome,
                                                               const config::Session& session,
                                                               const std::string& pageURL,
                                                               Clock::time_point deadline) {
  auto pipe = platform::DevToolsPipe::Open();
  if (!pipe) return std::unexpected(pipe.error());
  ToolTemp temp = MakeToolTemp("web_audit_lh_browser_");
  if (!temp.Dir) return Fail("could not make a folder for the browser's profile");
  std::unique_ptr<SessionBrowser> b(new SessionBrowser(std::move(temp), std::move(*pipe)));
  const std::string profile = platform::JoinPath({b->temp_.Dir->Path(), "profile"});

  if (session.HasHeaders()) {
    auto ext = WriteSessionExtension(session, false);
    if (!ext) return Fail("could not write the header extension: " + ext.error().Message);
    b->extension_ = std::move(*ext);
  }
  platform::RunOptions opts;
  opts.Env = b->temp_.Env();
  opts.PassFDs = b->pipe_.ChildFds();
  auto started = platform::Start(
      chrome,
      Arguments(profile, b->extension_ ? b->extension_->Path() : "", DetectBrowserSetup().Root),
      opts);
  b->pipe_.CloseChildEnd();
  if (!started) return std::unexpected(started.error());
  b->browser_ = std::move(*started);

  if (auto v = b->pipe_.Call("Browser.getVersion", nlohmann::json::object(), "", deadline); !v) {
    return Fail("the browser did not answer: " + v.error().Message);
  }
  if (session.HasCookies()) {
    auto set = b->pipe_.Call("Storage.setCookies", {{"cookies", BrowserCookies(session, pageURL)}},
                             "", deadline);
    // The protocol's message may quote what it refused; the reason stays generic.
    if (!set) return Fail("the browser refused the session's cookies");
  }
  // The browser writes its port into the profile once it listens.
  const std::string portFile = platform::JoinPath({profile, "DevToolsActivePort"});
  for (;;) {
    if (auto text = platform::ReadFile(portFile)) {
      if (auto port = ReadDevToolsPort(*text)) {
        b->port_ = *port;
        return b;
      }
    }
    if (Clock::now() >= deadline) return Fail("the browser wrote no debugging port");
    if (platform::WaitForInterrupt(std::chrono::milliseconds(50))) return Fail("interrupted");
  }
}

SessionBrowser::~SessionBrowser() {
  // Asked to close first, so it removes its own profile; the group is ended in any case.
  if (browser_.Running()) {
    (void)pipe_.Call("Browser.close", nlohmann::json::object(), "",
                     Clock::now() + std::chrono::seconds(2));
  }
  browser_.Stop();
}

}  // namespace kwa::audit
