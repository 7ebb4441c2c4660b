#pragma once
/// The inner steps of the extended runners (axe, pa11y, sitespeed.io, ZAP, SiteOne): argument
/// lists and report readers, plus runners that take the machine's browser setup as a value.
/// The public runners call these with DetectBrowserSetup(); tests call them with both setups
/// and with reports of every shape, without the tools.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "audit/browser_setup.h"
#include "audit/session_extension.h"
#include "audit/types.h"
#include "config/session.h"
#include "platform/process.h"

namespace kwa::audit::detail {

// axe --------------------------------------------------------------------------------------

/// `extensionDir` non-empty: the session's browser extension (see AxeSessionExtension) is
/// loaded into the browser axe drives.
std::vector<std::string> AxeArguments(const std::string& url, const BrowserSetup& browser,
                                      const std::string& extensionDir = "");
/// axe has no option for headers or cookies, so the session rides on a small browser
/// extension whose rules set the session's headers and cookies (as one "Cookie" header, a
/// Secure one on https only) on the requests to the site's own hosts (see SessionExtension).
ExtensionFiles AxeSessionExtension(const config::Session& session);
/// What the reports say where axe would have checked the login page instead.
inline constexpr const char* kAxeNoSession = "axe cannot send the session";
/// Longest a per-page accessibility tool may take before it is stopped.
inline constexpr std::chrono::seconds kAccessibilityTimeout{120};
/// Longest one sitespeed.io run may take (it starts a browser and records a whole load).
inline constexpr std::chrono::seconds kSitespeedTimeout{300};

/// Why a tool run gave nothing to read: not started, stopped by the watchdog, or ended badly
/// with nothing on standard output. Empty when its output is worth reading.
std::string RunProblem(const Result<platform::RunResult>& run, std::chrono::seconds limit);

/// A list of results, or one result object, each with a "violations" list; anything else is
/// an error ("unreadable output").
Result<std::vector<AxeViolation>> ParseAxeOutput(std::string_view out);
/// With a session the extension is written into a private folder (0700, files 0600) that
/// goes after the run.
Checked<std::vector<AxeViolation>> RunAxeWith(const std::string& url, const BrowserSetup& browser,
                                              const config::Session& session = {});

// pa11y ------------------------------------------------------------------------------------

/// The pa11y config file this machine and the session need, or "" when pa11y's own
/// defaults serve. The session's headers (cookies as one "Cookie" header) go in "headers".
std::string Pa11yConfig(const BrowserSetup& browser, const config::Session& session = {});
/// pa11y for a logged-in page: `node` runs our script (see pa11y_session.h) with its
/// settings, both in a private folder (0700, files 0600) removed after the run.
Checked<Pa11yFindings> RunPa11ySession(const std::string& url, const BrowserSetup& browser,
                                       const config::Session& session, const ToolTemp& temp);
/// `configPath` empty: no config is passed.
std::vector<std::string> Pa11yArguments(const std::string& url, const std::string& configPath);
/// A list of issues only: every issue, errors first (stable), and the count of all errors.
/// Anything but a JSON list is an error ("unreadable output").
Result<Pa11yFindings> ParsePa11yOutput(std::string_view out);
/// The config goes to pa11y in a private temporary file (0600) removed after the run.
Checked<Pa11yFindings> RunPa11yWith(const std::string& url, const BrowserSetup& browser,
                                    const config::Session& session = {});

// sitespeed.io -----------------------------------------------------------------------------

/// `configPath` non-empty: the session's config file (see SitespeedSessionConfig), which
/// also says how the browser runs, so the arguments leave that out.
std::vector<std::string> SitespeedArguments(const std::string& url, const std::string& folder,
                                            const BrowserSetup& browser,
                                            const std::string& configPath = "");
/// sitespeed.io's config for a session: its headers and cookies ride on a browser extension,
/// which headless Chrome does not load, so the browser runs on a virtual display (Xvfb)
/// numbered `display`.
std::string SitespeedSessionConfig(const config::Session& session, int display);
/// What the reports say where sitespeed.io would have measured the login page instead.
inline constexpr const char* kSitespeedNoSession = "sitespeed.io cannot send the session";
/// The summary file sitespeed.io left under `folder`, or "" when there is none.
std::string FindSitespeedSummary(const std::string& folder);
/// The measurements of one summary file's text; not measured where it holds nothing usable.
SitespeedMetrics SitespeedFromSummary(std::string_view text);
/// The coach's advice that scored below 100, from the coach's page summary that sitespeed.io
/// writes beside the browsertime one ("coach.pageSummary.json": "advice" → each category →
/// "adviceList" → each advice with its id, title, score and offending resources). The
/// offending addresses lose their cache-busting query and fragment (ResourceAddress), each
/// named once. Empty when the text is no such summary.
std::vector<CoachAdvice> CoachAdviceFromSummary(std::string_view text);
Checked<SitespeedMetrics> RunSitespeedWith(const std::string& url, const BrowserSetup& browser,
                                           const config::Session& session = {});

// ZAP --------------------------------------------------------------------------------------

/// The alerts of a report.json text; Error set when it is not a JSON object.
ZAPResult ParseZAPReport(std::string_view text);

/// The one header ZAP's container can add to its requests, as its environment entries
/// ("ZAP_AUTH_HEADER=…", "ZAP_AUTH_HEADER_VALUE=…", "ZAP_AUTH_HEADER_SITE=<host>"): the
/// session's first header, or its cookies as a "Cookie" header when it has no header.
/// Empty for an empty session. `dropped` gets the names of the headers left out.
std::vector<std::string> ZAPSessionEnv(const config::Session& session, const std::string& host,
                                       std::vector<std::string>* dropped = nullptr);

// SiteOne ----------------------------------------------------------------------------------

/// The crawler's standard output; Error set when it is not exactly one JSON object.
SiteOneResult ParseSiteOneOutput(std::string_view out);

}  // namespace kwa::audit::detail
