// PLACEHOLDER until the extended runners land.
#include "audit/siteone.h"
namespace kwa::audit {
SiteOneResult RunSiteOne(const std::string&, const config::Config&) {
  SiteOneResult r;
  r.Error = "not built yet";
  return r;
}
}  // namespace kwa::audit
