#pragma once
/// Screaming Frog discovery: the tool's headless crawler exports the site's HTML pages with
/// their crawl metrics as CSV, which is read into the URL-to-metrics map.

#include <string>
#include <string_view>

#include "config/config.h"
#include "discovery/metrics.h"
#include "platform/error.h"

namespace kwa::discovery {

/// Reads BaseURL and InfoMode. On success the map holds at least one page.
Result<MetricsMap> DiscoverScreamingFrog(const config::Config& cfg);

/// The tool's arguments for the site and the output folder, in order.
std::vector<std::string> ScreamingFrogArguments(const std::string& baseURL,
                                                const std::string& outputFolder);

/// The pages of the site in an export: the header names the columns, the address column
/// is the first one unless a header cell reads "address".
Result<MetricsMap> ReadScreamingFrogExport(std::string_view csv, const std::string& baseURL);

/// The first file under `root` (depth first, entries in lexical order) whose base name
/// equals `name` ignoring case, or "" when there is none.
std::string FindCSVRecursive(const std::string& root, const std::string& name);

/// The form in which addresses are compared with the base URL: without trailing "/" and
/// with the first "://www." read as "://".
std::string NormalizeURL(std::string_view u);

}  // namespace kwa::discovery
