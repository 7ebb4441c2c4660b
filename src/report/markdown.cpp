// PLACEHOLDER until the Markdown writer lands.
#include "report/markdown.h"
namespace kwa::report {
Status GenerateMarkdown(config::Config, const std::vector<audit::AuditResult>&,
                        audit::SiteAuditData, int64_t, int64_t, int64_t, int64_t,
                        const std::string&) {
  return {};
}
}  // namespace kwa::report
