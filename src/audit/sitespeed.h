#pragma once
/// sitespeed.io timings and coach score of one page. Quiet; a run that left no readable
/// summary comes back Failed with a short reason.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

Checked<SitespeedMetrics> RunSitespeed(const std::string& url, const config::Config& cfg);

}  // namespace kwa::audit
