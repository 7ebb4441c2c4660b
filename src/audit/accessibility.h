#pragma once
/// axe and pa11y: accessibility findings of one page. Quiet; a run that did not give a
/// readable report comes back Failed with a short reason and no findings.

#include <string>
#include <vector>

#include "audit/types.h"
#include "config/config.h"

namespace kwa::audit {

Checked<std::vector<AxeViolation>> RunAxe(const std::string& url, const config::Config& cfg);
Checked<Pa11yFindings> RunPa11y(const std::string& url, const config::Config& cfg);

}  // namespace kwa::audit
