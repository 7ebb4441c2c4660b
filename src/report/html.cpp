// PLACEHOLDER until the HTML writer lands.
#include "report/html.h"
namespace kwa::report {
Status GenerateHTML(config::Config, const std::vector<audit::AuditResult>&, audit::SiteAuditData) {
  return {};
}
}  // namespace kwa::report
