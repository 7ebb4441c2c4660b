#pragma once
/// Audits one page with the Lighthouse command line and reads its JSON report back.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

/// Report-file stems already used within one site; a page whose stem is taken gets "_2",
/// "_3", ... so no page's reports overwrite another's.
using StemSet = std::unordered_set<std::string>;

/// The file-name stem of a page address.
std::string SanitizeFilename(const std::string& url);

/// Takes `stem` for one page within the site, or when it is used already the first free
/// "<stem>_2", "<stem>_3", ...
std::string ReserveStem(const std::string& stem, StemSet& stems);

/// Measures the page on each device of the run (config::DevicesOf), in order, with
/// `devicePause` between two devices (cut short by an interrupt, which ends the page). Never
/// fails: a device whose runs all failed is not Audited on the page, and a page no device
/// could measure is named "error_<stem>" (scores "N/A"). With cfg.Runs above 1 each device
/// measures the page that many times, back to back; its run and report files are those of the
/// representative run (see RepresentativeRun) and its `Runs` holds every successful run's
/// scores. Each device's files are named by ReportStem: the page's stem alone with one device.
AuditResult RunLighthouse(const std::string& url, const config::Config& cfg, StemSet& stems,
                          std::chrono::milliseconds devicePause);

/// The Lighthouse version the reports name: that of the first page whose report gave one,
/// else `fallback` (what the program says of itself, asked only when no page can tell).
std::string ReportedVersion(const std::vector<AuditResult>& pages,
                            const std::function<std::string()>& fallback);

namespace detail {

/// First contentful paint and time to interactive of one run, in milliseconds.
struct RunTimes {
  std::optional<double> FCP;
  std::optional<double> TTI;
};

/// The run Lighthouse itself would call the median run: among the runs with both times (a
/// time of 0 counts as missing, as in Lighthouse), the one nearest to the median FCP and the
/// median TTI by squared distance, ties going to the lower TTI and then to the earlier run.
/// Nullopt when no run has both times.
std::optional<size_t> RepresentativeRun(const std::vector<RunTimes>& runs);

}  // namespace detail

}  // namespace kwa::audit
