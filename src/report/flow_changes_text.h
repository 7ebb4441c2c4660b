#pragma once
/// The flow lines of the "Changes since" parts of summary.md, the dashboard and the PDF: what
/// moved in each user flow since the baseline run, one line per change, in one wording.

#include <optional>
#include <string>
#include <vector>

#include "compare/comparison.h"

namespace kwa::report {

/// One change of a flow.
struct FlowChangeLine {
  std::string Flow{};  ///< the recording's title
  std::string File{};  ///< its file's name
  /// Where in the flow: "mobile: step 2, timespan of steps 2–4 (click, change)" (the device
  /// named with several), a device alone, or "" for the whole flow.
  std::string What{};
  /// A score that moved (or not, within noise); none for the other lines.
  std::optional<compare::ScoreChange> Move{};
  /// What happened, for a line without a Move: "no longer measured: failed: …", "new, not
  /// compared", "not run in this run", "the recording changed: not compared (…)".
  std::string Change{};
  /// A loss: the step, or a score of it, is no longer measured.
  bool Worse = false;

  /// "up", "down", "noise" or "": the class the dashboard and the PDF colour the change by.
  const char* Class() const;
};

/// Every flow change to show, flow by flow, device by device, step by step: scores that
/// moved, scores and steps no longer measured, steps the recording changed or that were not
/// measured in the baseline, flows and devices new or not run. Unchanged steps and steps
/// measured in neither run are left out.
std::vector<FlowChangeLine> FlowChangeLines(const compare::Comparison& c);

/// The summary's "### Flows" part of the Changes section; "" when there is no flow line.
std::string FlowChangesMarkdown(const compare::Comparison& c);

/// A line's change as one text: "Performance ▼ 7 (80 → 73)" or its Change.
std::string FlowChangeText(const FlowChangeLine& line);

}  // namespace kwa::report
