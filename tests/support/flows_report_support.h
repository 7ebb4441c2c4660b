#pragma once
/// User flows made by hand for the report writers' tests, with their measured steps planned by
/// the real planner (audit::PlanFlow) and filled in as a replay would leave them.

#include <vector>

#include "audit/flow.h"
#include "config/config.h"

namespace kwa::testing {

/// "Search the shop" (search.json): navigate, click, change, keyDown, so a navigation (Recorder
/// step 1), a timespan (steps 2–4) and a snapshot after step 4, all measured, on each device
/// given in that order. The first device's navigation scores performance `firstPerf`, the
/// others' 0.93. Every step's run also holds values its mode does not measure, which no report
/// may show. Report stems "flow_search" with one device, "flow_search.<device>" with several.
audit::FlowResult MeasuredFlow(std::vector<config::Device> devices = {config::Device::Mobile},
                               double firstPerf = 0.93);

/// "Checkout" (checkout.json) on mobile: navigate, click (loads a page), click, click, change,
/// click (loads a page), so navigations 1 and 2, a timespan over Recorder steps 3–5, a
/// navigation at step 6 and a snapshot. The replay failed at Recorder step 4 (click, "No element
/// matches selector #buy"): measured steps 1 and 2 measured, 3 failed, 4 and 5 not run. The
/// failed and unrun steps' runs hold scores all the same, which no report may show.
audit::FlowResult FailingFlow();

}  // namespace kwa::testing
