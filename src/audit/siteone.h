#pragma once
/// SiteOne crawl of a site (native binary or container). Quiet; failures go into Error.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

SiteOneResult RunSiteOne(const std::string& baseURL, const config::Config& cfg);

}  // namespace kwa::audit
