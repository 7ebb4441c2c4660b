#pragma once
/// The `flows` member of results.json: each user flow of the site (--flow) with its Recorder
/// steps and its replay on each device, each measured step with its mode, the Recorder steps
/// it covers, its state, the scores and metrics of its mode and its failing checks.

#include <vector>

#include <nlohmann/json.hpp>

#include "audit/flow.h"

namespace kwa::report {

/// One flow as results.json holds it. A step's `scores` has the categories its mode scores
/// (every category for a navigation; performance for a timespan; accessibility, best
/// practices and SEO for a snapshot), null where Lighthouse gave none or the step was not
/// measured; its `metrics` are LCP, CLS and TBT for a navigation, INP, CLS and TBT for a
/// timespan, none for a snapshot.
nlohmann::json FlowJson(const audit::FlowResult& flow);

}  // namespace kwa::report
