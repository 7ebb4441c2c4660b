#pragma once
/// Which limits of a budget a flow's measured steps are held to, and the check at start that a
/// budget's flow rules fit the flows of the run: a rule that names no flow, a step the flow
/// does not have, or a limit its step does not measure could only ever fail as "not measured"
/// (or check nothing), which a user wants to hear before the audits, not after them.

#include <span>
#include <string>
#include <string_view>

#include "audit/flow.h"
#include "budget/budget.h"
#include "platform/error.h"

namespace kwa::budget {

/// Whether a step of `mode` measures the value a flow limit names: a navigation every score
/// and every page metric (not interaction to next paint, which needs interactions); a timespan
/// the performance score, interaction to next paint, layout shift and blocking time; a
/// snapshot the accessibility, best-practices and SEO scores.
bool ModeMeasures(audit::FlowMode mode, std::string_view key);

/// What a step of `mode` measures, as a refusal names it: "minScore.performance,
/// maxMetric.inp, maxMetric.cls, maxMetric.tbt".
std::string MeasuredByMode(audit::FlowMode mode);

/// Refuses a budget whose flow rule names no flow of `flows` (the run's --flow recordings),
/// names a step beyond the flow's measured steps (PlanFlow), or holds a limit that its step's
/// mode does not measure (or, without a step, that no step of the flow measures). Each
/// refusal names the budget file and the rule:
/// `budget b.json: rule 2, step: flow "Search" has 4 measured steps, not 6`.
Status CheckFlows(const Budget& budget, std::span<const audit::FlowRecording> flows);

}  // namespace kwa::budget
