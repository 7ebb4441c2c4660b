#pragma once
/// A user flow's replays as JSON, for the journal: written when the flow has run on every
/// device, read back member for member on resume and merge. The recording itself is kept in
/// the run's header (RunHeader::Flows), so this record holds only what the replays gave.

#include <nlohmann/json.hpp>

#include "audit/flow.h"
#include "platform/error.h"

namespace kwa::journal {

nlohmann::json FlowRunsToJson(const audit::FlowResult& flow);
/// Fills `flow.Stem` and `flow.Runs` from `value`, leniently: a member missing or of another
/// kind takes its default. Fails only when `value` is not an object.
Status FlowRunsFromJson(const nlohmann::json& value, audit::FlowResult& flow);

}  // namespace kwa::journal
