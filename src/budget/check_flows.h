#pragma once
/// The budget's flow rules tried on one site's flows.

#include <span>
#include <vector>

#include "audit/flow.h"
#include "budget/budget.h"
#include "budget/outcome.h"
#include "config/config.h"

namespace kwa::budget {

/// Appends to `out` the assertions of every flow rule on the flows it names among `flows`
/// (the site's): flow by flow, measured step by step (as PlanFlow plans them), rule by rule,
/// device by device (the rule's device, or each of `devices`, the run's, in its order), limit
/// by limit in the order of the keys. A limit is tried on a step only when the step's mode
/// measures it (ModeMeasures); a rule with a step only on that step. What is compared:
///   minScore.*       the category score as the reports round it, at least the limit;
///   maxMetric.*      Lighthouse's numeric value (ms, unitless CLS, bytes), at most the limit;
///                    maxMetric.inp the step's interaction to next paint.
/// A step that failed or did not run, and every step of a flow with no replay on a device, is
/// "not measured" there: a failure unless the rule allows missing values, never a pass. Each
/// assertion names its flow's measured step (Assertion::Flow), and its device when `devices`
/// holds several. A rule naming none of `flows` adds nothing here: its flow belongs to another
/// site (CheckFlows refused at start a rule naming no flow of the run).
void FlowAssertions(const Budget& budget, std::span<const audit::FlowResult> flows,
                    std::span<const config::Device> devices, std::vector<Assertion>& out);

}  // namespace kwa::budget
