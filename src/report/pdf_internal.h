#pragma once
/// The steps of the PDF writer, exposed to its tests.

#include <chrono>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/error.h"

namespace kwa::report::detail {

/// How long one Chrome print may take. A page whose stylesheet or image server accepts the
/// connection and never answers keeps Chrome running past its virtual time budget; without
/// this bound such a page would hang the whole run.
inline constexpr std::chrono::milliseconds kChromeWatchdog{120'000};

/// The file:// address of `path` (absolute), for the browser to open: "%", "#", "?", control
/// characters and bytes above 0x7F percent-encoded, so the address is ASCII whatever the path.
std::string FileAddress(const std::string& path);

/// The nine arguments of a headless print of `input` (an absolute path) to `output`.
std::vector<std::string> ChromeArgs(const std::string& output, const std::string& input,
                                    int budgetMs);

/// Prints `input` to `output` with `chromeBin`. Fails when Chrome cannot start, ends with a
/// non-zero status, or is still running after `watchdog` (its process group is then ended).
Status PrintToPDF(const std::string& chromeBin, const std::string& input, const std::string& output,
                  int budgetMs, std::chrono::milliseconds watchdog);

/// Joins `allPDFs` (report.pdf first, then the page PDFs) into report.pdf and removes the page
/// PDFs, saying on the console what happened. Whatever fails, report.pdf is never missing.
void MergeStep(const config::Config& cfg, const std::vector<std::string>& allPDFs);

}  // namespace kwa::report::detail
