#pragma once
/// User flows for the tests: a recording of a small shop journey and its replays, measured
/// whole or failed at a step, as the flow runner would leave them.

#include <string>
#include <vector>

#include "audit/flow.h"
#include "config/config.h"

namespace kwa::testing {

/// A recording: set the viewport (not measured), open the home page, click a link to the shop,
/// click the search field and type into it, press Enter and land on the results. Planned: 1
/// navigation of step 2, 2 navigation of step 3, 3 timespan of steps 4–5, 4 navigation of step 6,
/// 5 snapshot after step 6.
audit::FlowRecording ShopRecording(const std::string& name = "shop.json",
                                   const std::string& title = "Search the shop");

/// A replay of `recording` on `device` with every step measured: navigations score
/// `performance` (0 to 1), SEO 0.9, accessibility 0.95 and best practices 1; the timespan
/// `performance` with INP 80 ms; the snapshot accessibility 0.95, best practices 1, SEO 0.9.
audit::FlowRun MeasuredRun(const audit::FlowRecording& recording, config::Device device,
                           double performance);

/// The same replay failed at Recorder step `failedAt`: the steps before the step covering it
/// measured as MeasuredRun's, that step failed with `reason`, the rest not run.
audit::FlowRun FailedRun(const audit::FlowRecording& recording, config::Device device,
                         double performance, size_t failedAt, const std::string& reason);

/// A flow of the recording with its replays.
audit::FlowResult Flow(const audit::FlowRecording& recording, std::vector<audit::FlowRun> runs);

}  // namespace kwa::testing
