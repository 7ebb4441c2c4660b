#pragma once
/// The site's user flows as the dashboard (index.html) and the PDF read them. Every text comes
/// from flows_text, the same words as the summary's; the templates escape each value where it
/// lands.

#include "report/page_template.h"
#include "report/site_report.h"

namespace kwa::report {

/// One record per flow, in the order given; an empty list when the site has none.
///  - flow: Index (its position, for element ids), Title, Name (the file's name), Titled (the
///    title is not just the file's name), Runs;
///  - run, one per device of the run in its order: Device (its name with several devices, ""
///    with one), Replayed (the flow was replayed on it; NotReplayed says so otherwise),
///    ReportStem, ReportFile ("" without a flow report; NoReport says so), Failure (why the
///    replay failed, or ""), Columns (Label, Name) and Steps (NoSteps when there are none);
///  - step: Number (from 1), Mode, Covers (the Recorder steps), State (its words), StateClass
///    ("measured", "failed", "not-run"), Measured, Cells and Checks (the failing checks'
///    texts, none unless measured);
///  - cell: Label, Shown (a value stands in it: the step was measured and its mode measures
///    it), Why (what the dash in its place means), Score (a category score), Class and Dot (its
///    band, as a page's), Num (its shown score, -1 when missing) and Text.
tpl::Value FlowsValue(const SiteReport& report);

}  // namespace kwa::report
