#pragma once
/// pa11y with a login session. pa11y's own "headers" option reaches the page request alone
/// (its sub-requests and redirects go without it) and it takes cookies only through its Node
/// interface, so a logged-in page is checked by a small Node script of ours: it starts
/// Debian's Chromium through the puppeteer pa11y ships with, sets the cookies in the browser
/// scoped to their domains, adds the headers to the requests for the site's own hosts and to
/// no other, and hands that page to pa11y. The script is compiled into the program and
/// written beside its settings into a private folder for each run.

#include <string>

#include "audit/browser_setup.h"
#include "config/session.h"
#include "platform/error.h"

namespace kwa::audit {

/// The Node script's text.
const std::string& Pa11ySessionScript();

/// The folder of the pa11y package the `pa11y` program found on PATH belongs to (the
/// program is a link into it), or a failure naming what is missing.
Result<std::string> Pa11yPackageFolder();

/// The script's settings for one page: its address, the package folder, how to start the
/// browser, the cookies as browser cookies (a --cookie one for each of the site's hosts,
/// bound to that host; a file cookie with its domain, path, Secure flag and expiry), the
/// headers and the site's hosts. Holds the secrets: written to a private file only.
std::string Pa11ySessionSettings(const std::string& url, const std::string& package,
                                 const BrowserSetup& browser, const config::Session& session);

}  // namespace kwa::audit
