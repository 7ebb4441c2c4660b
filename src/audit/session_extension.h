#pragma once
/// The browser extension that sets a session's headers on the requests to the site's own
/// hosts and on no other: one declarativeNetRequest rule set, read by Chromium itself, so a
/// third-party image, script or frame of a page never sees the session.

#include <string>

#include "config/session.h"
#include "platform/error.h"
#include "platform/files.h"

namespace kwa::audit {

/// The extension's two files.
struct ExtensionFiles {
  std::string Manifest;  ///< manifest.json
  std::string Rules;     ///< rules.json
};

/// The RE2 expression (the rule language Chromium reads) that matches an address on one of
/// `hosts` with any port: "^[a-z][a-z0-9+.-]*://(127\.0\.0\.1|localhost)(:[0-9]+)?[/?#]".
std::string SiteHostsPattern(const config::SiteHosts& hosts);

/// The rules for `session` on its hosts (Session::Hosts). Its headers always; with
/// `cookies`, its cookies as one "Cookie" header too: the ones without Secure on every
/// request to those hosts, and every one on https requests only (a second rule, which wins
/// over the first there). Without any host, or with nothing to set, the rules are empty.
ExtensionFiles SessionExtension(const config::Session& session, bool cookies);

/// The extension written into a private folder (0700, files 0600), removed with the result.
/// Chromium takes the folder after "--load-extension=", so a path holding "," (its list
/// separator) is refused.
Result<platform::TempDir> WriteSessionExtension(const config::Session& session, bool cookies);

}  // namespace kwa::audit
