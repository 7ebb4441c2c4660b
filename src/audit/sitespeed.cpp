// PLACEHOLDER until the extended runners land.
#include "audit/sitespeed.h"
namespace kwa::audit {
SitespeedMetrics RunSitespeed(const std::string&, const config::Config&) {
  return SitespeedNotMeasured();
}
}  // namespace kwa::audit
