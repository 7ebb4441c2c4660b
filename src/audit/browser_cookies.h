#pragma once
/// A session's cookies as a browser takes them (the DevTools protocol's CookieParam, which
/// puppeteer's setCookie takes too): each scoped to its own domain, so the browser itself
/// sends it only where it belongs, instead of one "Cookie" header on every request.

#include <nlohmann/json.hpp>
#include <string>

#include "config/session.h"

namespace kwa::audit {

/// A --cookie value once per site host, bound to that host alone (no Domain attribute); a
/// cookie of a --cookies file with its domain (for sub-domains too when the file says so),
/// path, Secure flag and expiry. `pageURL` gives the scheme host-only cookies are set for;
/// for a page served over http a Secure cookie is left out (Chromium would send it over http
/// to a loopback host).
nlohmann::json BrowserCookies(const config::Session& session, const std::string& pageURL);

}  // namespace kwa::audit
