#pragma once
/// The check of the outside tools that runs once before the first site, and the locator of
/// the Screaming Frog command line.

#include <chrono>
#include <string>
#include <vector>

namespace kwa::config {

/// Looks for the audit tools, installs the missing npm ones when npm is there, and warns
/// about wget and Docker. Never stops the run.
/// Checks (and where it can, installs) the outside tools. `discoveryOnly`: only what page
/// discovery uses is checked, so a --discover-only run installs no audit tool it will not run.
void CheckAndInstallDependencies(bool discoveryOnly = false);

void CheckLighthouse();
void CheckWget();
void CheckSitespeed();
void CheckAxe();
void CheckPa11y();
void CheckDocker();

/// The Screaming Frog SEO Spider command line, or "" when it is not installed.
std::string FindScreamingFrog();

/// One outside tool as `--version -i` shows it.
struct ToolVersion {
  std::string Name;     ///< as the user knows it: "lighthouse", "chromium", ...
  std::string Path;     ///< where it was found; empty when it was not
  std::string Version;  ///< the first line of its version output, or why there is none
};

/// Every outside tool the program may start, in a fixed order, each asked for its version.
/// A few are asked at a time, each bounded by `timeout`; one that does not answer in time is
/// ended and its version reads as unknown.
std::vector<ToolVersion> ToolVersions(std::chrono::milliseconds timeout);

}  // namespace kwa::config
