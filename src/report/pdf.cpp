// PLACEHOLDER until the PDF writer lands.
#include "report/pdf.h"
namespace kwa::report {
Status GeneratePDF(config::Config, const std::vector<audit::AuditResult>&, audit::SiteAuditData,
                   int64_t, int64_t, int64_t, int64_t, const std::string&) {
  return {};
}
Status mergePDFs(const std::vector<std::string>&, const std::string&) {
  return Fail("not built yet");
}
}  // namespace kwa::report
