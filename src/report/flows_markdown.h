#pragma once
/// The Flows section of summary.md: each user flow of the site with its measured steps on each
/// device of the run.

#include <string>

#include "report/site_report.h"

namespace kwa::report {

/// How many failing checks of one step the summary lists; the rest are counted.
inline constexpr size_t kFlowChecksListed = 5;

/// "## Flows" with one block per flow: its title and file, then per device (named when the run
/// has several) the link to Lighthouse's flow report, why the replay failed, a table of the
/// measured steps (number, mode, Recorder steps, state and the values of its mode) and each
/// step's failing checks. "" when the site has no flows, so a run without them reads as before.
std::string FlowsMarkdown(const SiteReport& report);

}  // namespace kwa::report
