// Until the store's operations are merged.
#include "history/store.h"

namespace kwa::history {
Revision RevisionFromEnvironment(const std::function<const char*(const char*)>&) {
  return {};
}
Status Store::Write(const report::SiteReport&, const RunMeta&, int64_t) {
  return Fail("later");
}
Result<report::Trend> Store::TrendOf(const report::SiteReport&, size_t) {
  return Fail("later");
}
Result<std::vector<StoredRun>> Store::EarlierRuns(const std::string&, const std::string&,
                                                  const std::string&, size_t) {
  return Fail("later");
}
Result<std::vector<RunSummary>> Store::Runs(const std::string&, size_t) {
  return Fail("later");
}
}  // namespace kwa::history
