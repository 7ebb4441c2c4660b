#pragma once
/// One site's run configuration, and the probes that fill it from the environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/session.h"
#include "platform/error.h"

namespace kwa::config {

/// Lighthouse runs per page (--runs) run from 1 to this: more cost hours on a site of any size
/// and add nothing to the median. A journal is held to the same range.
inline constexpr int64_t kMaxRuns = 15;

/// The most slices a page list is split into (--shard K/N: N has nine digits at most), so the
/// positions of a slice are computed far below overflow. A journal is held to the same range.
inline constexpr int64_t kMaxShardCount = 999999999;

/// Lighthouse's form factors. A run measures each page once on each device of its list
/// (--preset mobile,desktop), in the order given; the reports show them in that order.
enum class Device { Mobile, Desktop };

/// "mobile" or "desktop".
const char* DeviceName(Device d);
/// The device of a name as DeviceName writes it; none for any other text.
std::optional<Device> DeviceNamed(std::string_view name);

/// The devices of a --preset text: "mobile", "desktop", or both separated by a comma in either
/// order. Refuses an empty list, an unknown name and a device named twice, saying which.
Result<std::vector<Device>> ParseDevices(std::string_view list);

/// Built once per site during setup and never changed afterwards; every operation receives
/// a copy, the background tasks read it through a const reference. A run's settings come from
/// its flags through pipeline::ConfigFromFlags, and their defaults from pipeline::RunFlags;
/// the few initial values here are only what a Config made by hand (in a test) starts from.
struct Config {
  std::string BaseURL;       ///< site address without trailing "/"
  std::string Domain;        ///< host without one leading "www.", port kept
  int64_t MaxURLs = 0;       ///< most pages to audit; 0 or less means no cap
  std::string Categories;    ///< comma-separated Lighthouse categories
  std::string LogoBase64;    ///< the logo as a complete data URI, or empty
  std::string ChromeBin;     ///< Chrome or Chromium executable, or empty
  std::string ReportDir;     ///< the site's report directory
  std::string Timestamp;     ///< "YYYYMMDD_HHMMSS", used in the directory name
  std::string AuditDate;     ///< "YYYY-MM-DD HH:MM", shown in the reports
  std::string AuditDateISO;  ///< the same moment as ISO 8601 with the UTC offset
  /// The devices as given to --preset: "mobile", "desktop", "mobile,desktop" or
  /// "desktop,mobile". Kept as text: run.json, results.json and the history store it so.
  std::string Preset = "mobile";
  int64_t Runs = 1;       ///< Lighthouse runs per page; the representative one is kept
  std::string LHVersion;  ///< the version the pages' reports name, set once they are read
  bool InfoMode = false;  ///< print "[DEBUG]" lines
  /// Base address of the HTTP Observatory service (--observatory-url).
  std::string ObservatoryURL;
  /// Container images of the background scans (--zap-image, --siteone-image).
  std::string ZAPImage;
  std::string SiteOneImage;
  /// The login session for this site's requests (--header, --cookie, --cookies), its cookie
  /// file already narrowed to the site. Empty: none. Prints masked.
  ::kwa::config::Session Session;
  /// --login-url: the pattern of a login page's address, or "" for the default rule.
  std::string LoginURL;
};

/// The run's devices in their order (ParseDevices of cfg.Preset); mobile alone when the text
/// is no device list (it was checked when the run started).
std::vector<Device> DevicesOf(const Config& cfg);

/// Creates <baseDir>/lighthouse-reports/<domain>_<timestamp> with its parents (0755) and
/// returns its path; an existing directory is used as it is.
Result<std::string> SetupDirs(const std::string& baseDir, const std::string& domain,
                              const std::string& timestamp);

/// The first Chrome or Chromium found: the macOS application bundles, then google-chrome,
/// chromium-browser and chromium on PATH. Empty when there is none.
std::string FindChrome();

/// What "lighthouse --version" printed, unchanged, or "?" when it could not run or failed.
std::string GetLighthouseVersion();

/// The media type a logo file is embedded with, from its extension.
std::string LogoMediaType(const std::string& path);
/// "data:<type>;base64,<bytes>" for the file, or "" when it cannot be read.
std::string LogoDataURI(const std::string& path);

}  // namespace kwa::config
