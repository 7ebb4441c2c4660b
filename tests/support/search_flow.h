#pragma once
/// A user flow made by hand for the budget's and the history store's tests: "search.json",
/// titled "Search", a page loaded, three interactions, a link that loads the results. Measured
/// as navigation (recorder step 2), timespan (steps 3–5: click, change, keyDown), navigation
/// (step 6, a click that loads a page) and a snapshot after step 6.

#include <vector>

#include "audit/flow.h"
#include "config/config.h"

namespace kwa::testing {

audit::FlowRecording SearchRecording();

/// A replay of SearchRecording on `d`, every step measured: the navigations score 90, 92, 95,
/// 100 (performance, SEO, accessibility, best practices) with LCP 2100 ms, TBT 150 ms, CLS
/// 0.01; the timespan performance 70, TBT `tbt`, CLS 0.2, INP 180 ms; the snapshot SEO 90,
/// accessibility 85, best practices 96.
audit::FlowRun SearchReplay(config::Device d, double tbt = 250);

/// The flow with its replays, one per device.
audit::FlowResult SearchFlow(std::vector<audit::FlowRun> runs);

}  // namespace kwa::testing
