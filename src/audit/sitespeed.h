#pragma once
/// sitespeed.io timings and coach score of one page. Quiet; failures give "N/A" and -1.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

SitespeedMetrics RunSitespeed(const std::string& url, const config::Config& cfg);

}  // namespace kwa::audit
