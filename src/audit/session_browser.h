#pragma once
/// A Chromium of our own for one Lighthouse measurement of a logged-in page. Lighthouse's
/// --extra-headers goes to every host a page loads from; so instead the session is put into a
/// fresh browser the way a browser holds it: the cookies set through its debugging pipe, each
/// scoped to its domain, and the headers by an extension whose rules name the site's hosts
/// (see session_extension.h). Lighthouse then attaches to its debugging port with storage
/// reset off, which would otherwise clear the cookies.
///
/// The port is open to every local user while the browser runs: it is bound to the loopback
/// address, picked by the browser (port 0), and the browser ends with this object after the
/// one measurement, on every way out.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/browser_setup.h"
#include "config/session.h"
#include "platform/devtools_pipe.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kwa::audit {

class SessionBrowser {
 public:
  using Clock = platform::DevToolsPipe::Clock;

  /// Starts `chrome` with `session` in place for a measurement of `pageURL`, or fails saying
  /// why (the browser is then already ended).
  static Result<std::unique_ptr<SessionBrowser>> Launch(const std::string& chrome,
                                                        const config::Session& session,
                                                        const std::string& pageURL,
                                                        Clock::time_point deadline);

  SessionBrowser(const SessionBrowser&) = delete;
  SessionBrowser& operator=(const SessionBrowser&) = delete;
  /// Asks the browser to close, then ends its process group in any case.
  ~SessionBrowser();

  /// The debugging port on 127.0.0.1.
  int Port() const { return port_; }

  /// The browser's arguments: headless, the profile in `profileDir`, both debugging ways
  /// (the pipe for us, the loopback port for Lighthouse), and the extension when given.
  static std::vector<std::string> Arguments(const std::string& profileDir,
                                            const std::string& extensionDir, bool root);

 private:
  SessionBrowser(ToolTemp temp, platform::DevToolsPipe pipe)
      : temp_(std::move(temp)), pipe_(std::move(pipe)) {}

  ToolTemp temp_;
  std::optional<platform::TempDir> extension_;
  platform::DevToolsPipe pipe_;
  platform::Child browser_;
  int port_ = 0;
};

/// The port of a browser's DevToolsActivePort file (its first line), or nothing.
std::optional<int> ReadDevToolsPort(std::string_view text);

}  // namespace kwa::audit
