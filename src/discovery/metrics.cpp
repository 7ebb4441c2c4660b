// PLACEHOLDER until the discovery work lands.
#include "discovery/metrics.h"
namespace kwa::discovery {
SFCrawlerData extractPageMetrics(std::string_view, int) {
  return {};
}
MetricsMap EnrichWithHTTP(const std::vector<std::string>& urls, const config::Config&) {
  MetricsMap m;
  for (const auto& u : urls) m[u] = {};
  return m;
}
}  // namespace kwa::discovery
