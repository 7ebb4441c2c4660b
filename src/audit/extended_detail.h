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
#include "audit/types.h"
#include "platform/process.h"

namespace kwa::audit::detail {

// axe --------------------------------------------------------------------------------------

std::vector<std::string> AxeArguments(const std::string& url, const BrowserSetup& browser);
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
Checked<std::vector<AxeViolation>> RunAxeWith(const std::string& url, const BrowserSetup& browser);

// pa11y ------------------------------------------------------------------------------------

/// The pa11y config file this machine needs, or "" when pa11y's own defaults serve.
std::string Pa11yConfig(const BrowserSetup& browser);
/// `configPath` empty: no config is passed.
std::vector<std::string> Pa11yArguments(const std::string& url, const std::string& configPath);
/// A list of issues only; errors first (stable), at most 20, and the count of all errors.
/// Anything but a JSON list is an error ("unreadable output").
Result<Pa11yFindings> ParsePa11yOutput(std::string_view out);
Checked<Pa11yFindings> RunPa11yWith(const std::string& url, const BrowserSetup& browser);

// sitespeed.io -----------------------------------------------------------------------------

std::vector<std::string> SitespeedArguments(const std::string& url, const std::string& folder,
                                            const BrowserSetup& browser);
/// The summary file sitespeed.io left under `folder`, or "" when there is none.
std::string FindSitespeedSummary(const std::string& folder);
/// The measurements of one summary file's text; not measured where it holds nothing usable.
SitespeedMetrics SitespeedFromSummary(std::string_view text);
Checked<SitespeedMetrics> RunSitespeedWith(const std::string& url, const BrowserSetup& browser);

// ZAP --------------------------------------------------------------------------------------

/// The alerts of a report.json text; Error set when it is not a JSON object.
ZAPResult ParseZAPReport(std::string_view text);

// SiteOne ----------------------------------------------------------------------------------

/// The crawler's standard output; Error set when it is not exactly one JSON object.
SiteOneResult ParseSiteOneOutput(std::string_view out);

}  // namespace kwa::audit::detail
