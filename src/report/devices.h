#pragma once
/// The devices a report shows and each page's Lighthouse run on each: what the three writers
/// read when a run measured its pages on more than one device (--preset mobile,desktop).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"
#include "report/site_report.h"

namespace kwa::report {

/// The run's devices in the order given; one with a one-device run.
std::vector<config::Device> ShownDevices(const SiteReport& report);

/// The page's run on `devices[i]`: its own Lighthouse run for the first device (a record of
/// an earlier version names no device and still counts there), else the entry of OtherDevices
/// measured on that device; none when the page was not measured on it.
const audit::LighthouseRun* RunOnDevice(const audit::AuditResult& page,
                                        const std::vector<config::Device>& devices, size_t i);

/// The averages of `devices[i]`: its entry of DeviceAvg; for the first device Avg when
/// DeviceAvg has none; otherwise every category missing (-1).
Averages AveragesOnDevice(const SiteReport& report, const std::vector<config::Device>& devices,
                          size_t i);

/// "mobile / desktop": the devices' names in order, as the heading of the cells that show one
/// value per device.
std::string DevicesText(const std::vector<config::Device>& devices);

/// The gap between two devices' shown scores of a category: second minus first in run order
/// (with mobile,desktop: desktop − mobile); none when either was not scored.
std::optional<int64_t> ScoreGap(const audit::Score& first, const audit::Score& second);

/// "+12", "−7" (a minus sign, not a hyphen) or "0": a gap as the reports print it.
std::string GapText(int64_t gap);

}  // namespace kwa::report
