#pragma once
/// What the browser-driving audit tools (axe, pa11y, sitespeed.io) need to know about this
/// machine, and the private temporary folder each of their runs gets.

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kwa::audit {

/// The facts the tools' own defaults get wrong on a Debian machine: their driver and browser
/// downloads are skipped at install time, so they must be pointed at Debian's, and Chromium
/// will not start as root unless its sandbox is switched off.
struct BrowserSetup {
  std::string Chromedriver;  ///< Debian's ChromeDriver when installed, else ""
  std::string Chromium;      ///< Debian's Chromium when installed, else ""
  bool Root = false;         ///< we run with effective user id 0
};

inline constexpr const char* kDebianChromedriver = "/usr/bin/chromedriver";
inline constexpr const char* kDebianChromium = "/usr/bin/chromium";

BrowserSetup DetectBrowserSetup();

/// ChromeDriver and Chromium leave profile folders ("org.chromium.Chromium.*") behind in the
/// temporary directory. Each tool run gets a folder of its own as TMPDIR, removed with this
/// record, so nothing of the run outlives it. When the folder cannot be made the run still goes
/// ahead with the inherited temporary directory: a finding is worth more than a tidy /tmp.
struct ToolTemp {
  std::optional<platform::TempDir> Dir;

  /// "TMPDIR=<folder>" for the child's environment, or nothing.
  std::vector<std::string> Env() const;
};
ToolTemp MakeToolTemp(const std::string& prefix);

}  // namespace kwa::audit
