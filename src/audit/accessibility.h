#pragma once
/// axe and pa11y: accessibility findings of one page. Quiet; failures give empty lists.

#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

std::vector<AxeViolation> RunAxe(const std::string& url, const config::Config& cfg);
std::vector<Pa11yIssue> RunPa11y(const std::string& url, const config::Config& cfg);

}  // namespace kwa::audit
