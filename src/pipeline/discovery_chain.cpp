// PLACEHOLDER until the discovery work lands.
#include "pipeline/discovery_chain.h"
namespace kwa::pipeline {
DiscoveryOutcome RunDiscoveryChain(const config::Config& cfg, std::string&) {
  return {{cfg.BaseURL}, "spider", discovery::EnrichWithHTTP({cfg.BaseURL}, cfg)};
}
}  // namespace kwa::pipeline
