#pragma once
/// A run as the store's rows: what Store::Write inserts, made from the report alone so the
/// mapping is tested without a database. Each child row begins with its run's id, left 0 here
/// and set once the run's row has one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store.h"
#include "platform/database.h"
#include "report/site_report.h"

namespace kwa::history {

/// The rows of one table and the statement that inserts one of them.
struct TableRows {
  std::string_view Table;
  std::string_view Insert;
  std::vector<platform::SqlRow> Rows;
};

struct RunRows {
  std::string_view InsertRun;  ///< "INSERT INTO runs (…) VALUES (…) RETURNING id"
  platform::SqlRow Run;
  /// pages, lighthouse, tools, site_checks, issues, findings, flow_steps: every table with a
  /// run_id.
  std::vector<TableRows> Children;
};

/// The tables whose rows belong to a run, in the order RowsOf gives them.
inline constexpr std::string_view kChildTables[] = {
    "pages", "lighthouse", "tools", "site_checks", "issues", "findings", "flow_steps"};

/// Seconds since 1970 (UTC) of an ISO 8601 time with its offset ("2026-12-15T10:11:12+01:00",
/// "…Z", seconds optional); none for anything else. Runs written in different time zones are
/// ordered by it.
std::optional<int64_t> EpochOf(std::string_view iso);

/// The report folder's own name: the last element of its path.
std::string FolderName(std::string_view reportDir);

/// The budget's outcome as the store keeps it: "not-audited", "failed", "incomplete" (no
/// error, but not every limit measured and met), "passed"; none without a budget.
std::optional<std::string> BudgetOutcomeName(const std::optional<budget::Outcome>& outcome);

/// Pages Lighthouse scored (a number in any category), pages redirected to a login left out.
int64_t PagesAudited(const report::SiteReport& report);

/// The run's rows. `writtenAt` is the time of writing in seconds since 1970.
RunRows RowsOf(const report::SiteReport& report, const RunMeta& meta, int64_t writtenAt);

}  // namespace kwa::history
