#pragma once
/// The words every report says about the site's user flows: what a measured step shows in its
/// mode, its state, why a replay failed and where Lighthouse's own reports of it are. The
/// summary (flows_markdown), the dashboard and the PDF (flows_values) read them from here, so
/// the three say the same thing in the same words.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "audit/flow.h"
#include "audit/types.h"
#include "config/config.h"

namespace kwa::report {

/// One value a flow step may show, in the order the reports show them: the four category
/// scores, then the three page metrics and interaction to next paint.
enum class FlowColumn { Performance, SEO, Accessibility, BestPractices, LCP, CLS, TBT, INP };

/// The columns of the run's flow tables: the categories the run measured (cfg.Categories, in
/// the pages' order: performance, SEO, accessibility, best practices; all four when the list
/// names none of them), then LCP, CLS, TBT and INP.
std::vector<FlowColumn> FlowColumns(const config::Config& cfg);

/// "Perf", "SEO", "A11y", "BP", "LCP", "CLS", "TBT", "INP": a column's heading, as the page
/// tables name the categories.
std::string_view FlowColumnLabel(FlowColumn column);
/// "Performance", "Best Practices", "Interaction to Next Paint", ...: its name in full.
std::string_view FlowColumnName(FlowColumn column);

/// What a mode measures: a navigation every category and LCP, CLS and TBT; a timespan
/// performance, CLS, TBT and INP; a snapshot accessibility, best practices and SEO.
bool ModeMeasures(audit::FlowMode mode, FlowColumn column);

/// A score column's category; false for a metric column.
bool IsScoreColumn(FlowColumn column);
/// The score of a score column on the step's run (N/A for a metric column).
audit::Score FlowScore(const audit::FlowStep& step, FlowColumn column);
/// The text of a metric column on the step (its run's metric, or INP): Lighthouse's own
/// wording, or "N/A"; "" for a score column.
std::string FlowMetricText(const audit::FlowStep& step, FlowColumn column);

/// The text of a cell a mode does not measure, and the words that say why.
inline constexpr const char* kNotInMode = "\u2014";
std::string NotInModeText(audit::FlowMode mode);

/// The replay of `flow` to show for `devices[i]`: with one device its only replay, whatever
/// device it names; with several the replay on that device. None when the flow was not replayed
/// on it (the run was interrupted before).
const audit::FlowRun* FlowRunOn(const audit::FlowResult& flow,
                                const std::vector<config::Device>& devices, size_t i);

/// The step's state as the reports say it: "measured"; "failed: <reason>" (or "failed");
/// "not run (the replay stopped at step K)" after a failed step, "not run: <reason>" when the
/// replay gave another reason, else "not run". A failed or unrun step shows no value at all.
std::string FlowStepStateText(const audit::FlowStep& step, const audit::FlowRun& run);

/// Why the replay did not finish: "The replay failed at Recorder step 4 (click): <reason>",
/// "The replay could not run: <reason>" (nothing measured), "The replay stopped: <reason>"
/// (an end at no Recorder step after some measurements), or "" when nothing failed.
std::string FlowFailureText(const audit::FlowRun& run, const audit::FlowRecording& recording);

/// The file name of Lighthouse's flow report of the replay (<ReportStem>.flow.report.html),
/// or "" when it wrote none.
std::string FlowReportFile(const audit::FlowRun& run);
/// What the reports say in place of the flow report's link when there is none.
inline constexpr const char* kNoFlowReport =
    "No flow report: Lighthouse wrote none for this replay.";
/// The stem of measured step `number`'s own report files (<ReportStem>.step<N>), numbered
/// from 1; "" when the replay wrote no report.
std::string FlowStepStem(const audit::FlowRun& run, size_t number);

/// What the reports say of a device the flow was not replayed on.
inline constexpr const char* kFlowNotReplayed =
    "Not replayed on this device: the run stopped before it.";
/// What they say of a replay that planned no measurement.
inline constexpr const char* kNoFlowSteps = "No step was measured.";

/// The failing checks of a measured step (their titles; the audits' titles when the run kept
/// no check texts); none for a step that was not measured.
std::vector<std::string> FlowStepChecks(const audit::FlowStep& step);

/// The one line above the Flows sections: what a flow is and how its steps are measured.
inline constexpr const char* kFlowsIntro =
    "Journeys recorded in the browser's recorder, replayed and measured by Lighthouse's "
    "user-flow mode: a page load as a navigation, the interactions between two loads as a "
    "timespan, the state reached as a snapshot. A dash marks a value not measured: one the "
    "step's mode does not measure, or any value of a step that failed or did not run.";

}  // namespace kwa::report
