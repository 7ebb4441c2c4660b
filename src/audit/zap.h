#pragma once
/// ZAP baseline scan of a site in a container. Quiet; failures go into Error.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

ZAPResult RunZAP(const std::string& baseURL, const config::Config& cfg);

}  // namespace kwa::audit
