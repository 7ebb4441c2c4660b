#pragma once
/// The HTTP Observatory's grade and score for a host.

#include <chrono>
#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

/// Timing of the older polling exchange; tests shorten it.
struct ObservatoryTiming {
  std::chrono::milliseconds Window{30000};
  std::chrono::milliseconds Pause{3000};
  std::chrono::milliseconds RequestTimeout{35000};
};

/// Asks the v2 API at cfg.ObservatoryURL first; a service that does not speak it gets the older
/// POST-then-poll exchange. Never fails: a failure gives Grade and Score "N/A" and the cause
/// in Error.
ObservatoryResult RunObservatory(const std::string& domain, const config::Config& cfg,
                                 const ObservatoryTiming& timing = {});

/// The public page where a reader finds the full Observatory result for `domain`.
std::string ObservatoryReportURL(const std::string& domain);

}  // namespace kwa::audit
