#pragma once
/// Audits one page with the Lighthouse command line and reads its JSON report back.

#include <string>
#include <unordered_set>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

/// Report-file stems already used within one site; a page whose stem is taken gets "_2",
/// "_3", ... so no page's reports overwrite another's.
using StemSet = std::unordered_set<std::string>;

/// The file-name stem of a page address.
std::string sanitizeFilename(const std::string& url);

/// Never fails: a failed run shows in the record (scores "N/A", SafeName "error_<stem>").
AuditResult RunLighthouse(const std::string& url, const config::Config& cfg, StemSet& stems);

}  // namespace kwa::audit
