// PLACEHOLDER until the extended runners land.
#include "audit/accessibility.h"
namespace kwa::audit {
std::vector<AxeViolation> RunAxe(const std::string&, const config::Config&) {
  return {};
}
std::vector<Pa11yIssue> RunPa11y(const std::string&, const config::Config&) {
  return {};
}
}  // namespace kwa::audit
