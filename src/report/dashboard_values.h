#pragma once
/// The values of the explorable dashboard (index.html) that go beyond one page's record: the
/// average cards, what the table's scripts sort and filter by, and the changes since the
/// baseline run.

#include <vector>

#include "audit/types.h"
#include "compare/comparison.h"
#include "report/page_template.h"
#include "report/site_report.h"

namespace kwa::report {

/// One card per category: Name, Key, Text ("87" or "N/A"), Class (the band: "green",
/// "orange", "red", "na") and Delta (see DeltaValue), none without a comparison.
tpl::Value AverageCards(const Averages& avg, const compare::Comparison* changes);

/// A score change as the dashboard shows it: Text ("▲ 5"), Class ("up", "down", "noise" or
/// "same") and Title (a sentence for the tooltip and screen readers).
tpl::Value DeltaValue(const compare::ScoreChange& s);

/// Each page's record (ResultValue) with Index, Sort (Perf, SEO, Acc, BP: the shown score or
/// -1), Band (the same four: the score's band class), Delta (the same four: DeltaValue or
/// none), IsNew (the baseline did not have the page) and Changes (Moves, New, Fixed: texts).
/// With several `devices` also Devs (DeviceRunsValue), Cats (DeviceScoreCells) and Bands
/// (DeviceBands).
tpl::Value DashboardPages(const std::vector<audit::AuditResult>& pages,
                          const compare::Comparison* changes,
                          const std::vector<config::Device>& devices = {});

/// The Changes panel: Date, Folder, Empty, Averages (Name, Before, After, Delta), Up and Down
/// (URL, Moves), New and Fixed (Where, What), Flows (Flow, File, What, Change, Class: see
/// FlowChangeLines), NewPages, GonePages and Site (texts).
tpl::Value ChangesValue(const compare::Comparison& c);

/// The changes as the rows of one table (the PDF's): Where (a page address, "Average" or
/// "site"; a flow's file name), What, Change (text) and Class ("up", "down", "noise" or "").
/// Averages first, then the pages' moves, findings new and fixed, pages no longer measured, the
/// flows' changes, pages new and gone and the site's checks.
tpl::Value ChangeRows(const compare::Comparison& c);

/// The PDF's changes block: Date, Folder and Rows (ChangeRows).
tpl::Value ChangesPdfValue(const compare::Comparison& c);

}  // namespace kwa::report
