#pragma once
/// The discovery-only result: pages.tsv, the pages a full run would audit.

#include <string>
#include <string_view>

#include "config/config.h"
#include "discovery/page_gate.h"
#include "pipeline/discovery_chain.h"

namespace kwa::pipeline {

/// Writes pages.tsv into the report directory and prints where it went. After the rows, one
/// "# left out: N <reason>" line per reason says what discovery left out.
void WritePagesList(const config::Config& cfg, const DiscoveryOutcome& pages);

/// Reads a page list (--pages): a pages.tsv from --discover-only (its header line first; a
/// line with fewer columns keeps "N/A" for the missing figures) or a plain list of addresses,
/// one a line. In both, blank lines and "#" comments are skipped ("# left out:" lines add to
/// the counts, held at the largest 64-bit count). Gives the addresses in order with their
/// figures, method "pages". Each address is percent-encoded as a browser reads it; one that is
/// not http or https, or holds a control character, is refused naming its line. An address
/// listed twice, however spelt ("http://h" and "http://h/"), is audited once. Fails on a text
/// without a single page.
Result<DiscoveryOutcome> ReadPagesList(std::string_view text);

/// Passes the pages of a list read with --pages through `gate` (--include, --exclude,
/// --robots), as discovered pages are: those left out go, with their figures, and are counted
/// beside what the list already says was left out. An [INFO] line gives the counts.
void FilterPagesList(DiscoveryOutcome& pages, discovery::PageGate& gate);

/// Percent-encodes every discovered address that holds a byte a browser would encode (a
/// space, a byte above 0x7F: a Screaming Frog export or a wget log may hold Latin-1), with its
/// figures, so no byte that is not UTF-8 reaches a tool or a report. An address that then
/// reads as an earlier one is listed once. Nothing to do for a list the discovery found
/// encoded already (`Encoded`).
void EncodeAddresses(DiscoveryOutcome& pages);

/// Said when filters are given with --shard and a list: every shard must take the same slice
/// of the same list, so the list is taken as it is; the filters belong to the --discover-only
/// run that wrote it.
inline constexpr const char* kShardTakesListAsItIs =
    "--include, --exclude and --robots do not apply with --shard: the list is audited as it is "
    "(give them to the --discover-only run that writes it)";

/// "https://host:port" of an absolute address, the site a page list belongs to; "" when the
/// address has no scheme and host.
std::string SiteOf(const std::string& url);

}  // namespace kwa::pipeline
