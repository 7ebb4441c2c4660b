// PLACEHOLDER until the Lighthouse runner lands.
#include "audit/lighthouse.h"
namespace kwa::audit {
std::string sanitizeFilename(const std::string& url) {
  return url;
}
AuditResult RunLighthouse(const std::string& url, const config::Config&, StemSet&) {
  AuditResult r;
  r.URL = url;
  r.SafeName = "error_" + sanitizeFilename(url);
  return r;
}
}  // namespace kwa::audit
