#pragma once
/// Runs one of the scripts in tests/browser on a page with Debian's Chromium through
/// puppeteer-core: the script explores the page as a person would and prints what it saw as
/// one JSON object, which the calling test holds its expectations against.

#include <nlohmann/json.hpp>
#include <string>

namespace kwa::testing {

/// What `script` (a file name in tests/browser) saw on `page`. {"skip": why} when node,
/// Chromium or puppeteer-core is missing; {"error": what} when the script failed or printed
/// no JSON.
nlohmann::json RunBrowserScript(const std::string& script, const std::string& page);

}  // namespace kwa::testing
