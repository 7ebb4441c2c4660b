#pragma once
/// ZAP baseline scan of a site in a container. Quiet; failures go into Error.

#include <string>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

/// Why a ZAP scan cannot run on this machine ("Docker not found"), or "" when it can. The
/// caller asks before it announces the scan, so that a scan that cannot run is never started.
std::string ZAPUnavailable();

/// Runs the scan in a container as our own user and group, on a folder only we can write.
ZAPResult RunZAP(const std::string& baseURL, const config::Config& cfg);

}  // namespace kwa::audit
