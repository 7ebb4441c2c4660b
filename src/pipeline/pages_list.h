#pragma once
/// The discovery-only result: pages.tsv, the pages a full run would audit.

#include <string>
#include <string_view>

#include "config/config.h"
#include "pipeline/discovery_chain.h"

namespace kwa::pipeline {

/// Writes pages.tsv into the report directory and prints where it went. After the rows, one
/// "# left out: N <reason>" line per reason says what discovery left out.
void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages);

/// Reads a pages.tsv back (--pages): its addresses in order with their figures, method
/// "pages". Fails on a text without the header line or without a single page; a line with
/// fewer columns keeps "N/A" for the missing figures. An address listed twice is audited once.
Result<DiscoveryOutcome> ReadPagesList(std::string_view tsv);

/// "https://host:port" of an absolute address, the site a page list belongs to; "" when the
/// address has no scheme and host.
std::string SiteOf(const std::string& url);

}  // namespace kwa::pipeline
