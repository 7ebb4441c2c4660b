#pragma once
/// The discovery-only result: pages.tsv, the pages a full run would audit.

#include "config/config.h"
#include "pipeline/discovery_chain.h"

namespace kwa::pipeline {

/// Writes pages.tsv into the report directory and prints where it went. After the rows, one
/// "# left out: N <reason>" line per reason says what discovery left out.
void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages);

}  // namespace kwa::pipeline
