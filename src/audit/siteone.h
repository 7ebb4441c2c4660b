#pragma once
/// SiteOne crawl of a site (native binary or container). Quiet; failures go into Error.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

/// Why the crawl cannot run on this machine (neither its own program on PATH nor Docker for
/// the container), or "" when it can. Asked before the crawl is announced.
std::string SiteOneUnavailable();

/// Runs the crawler's own program when it is on PATH, else its container image.
SiteOneResult RunSiteOne(const std::string& baseURL, const config::Config& cfg);

}  // namespace kwa::audit
