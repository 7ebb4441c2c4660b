#pragma once
/// The check of the outside tools that runs once before the first site, and the locator of
/// the Screaming Frog command line.

#include <string>

namespace kwa::config {

/// Looks for the audit tools, installs the missing npm ones when npm is there, and warns
/// about wget and Docker. Never stops the run.
void CheckAndInstallDependencies();

void checkLighthouse();
void checkWget();
void checkSitespeed();
void checkAxe();
void checkPa11y();
void checkDocker();

/// The Screaming Frog SEO Spider command line, or "" when it is not installed.
std::string FindScreamingFrog();

}  // namespace kwa::config
