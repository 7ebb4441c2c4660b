#pragma once
/// Joins the report folders of the shards of one run into one report folder.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "budget/budget.h"
#include "findings/waivers.h"
#include "pipeline/history_step.h"
#include "platform/error.h"

namespace kwa::pipeline {

struct MergeEnd {
  size_t Pages = 0;                  ///< pages in the merged reports
  size_t Planned = 0;                ///< pages of the list
  std::vector<std::string> Missing;  ///< addresses no folder had finished, in list order
  bool BudgetFailed = false;         ///< an error-level limit of the budget failed
  bool Interrupted = false;          ///< SIGINT or SIGTERM came before the reports were done
};

/// What a merge does besides joining: the logo of the PDF, the budget tried on the merged
/// site (every limit, the site limits included), the waivers of its findings and the baseline
/// its comparison takes.
struct MergeOptions {
  std::string LogoPath;  ///< --logo; the merge command starts from a run's default
  std::optional<budget::Budget> Budget;
  /// --waivers: the accepted problems, marked on the merged site's findings.
  std::optional<findings::Waivers> Waivers;
  std::string BaselineDir;  ///< --baseline; empty: the newest earlier comparable run
  bool NoBaseline = false;
  /// Where the merged run is recorded (as a whole run; the shards were slices). An empty
  /// address takes the store beside the first shard folder, where the shards recorded theirs.
  HistoryChoice History;
};

/// Reads each folder's journal and writes into `outDir` (created as needed): every page
/// record any folder finished, the site-wide checks of the folder that ran them, the
/// Lighthouse files of the pages, a journal of its own (so `--resume outDir` can audit the
/// missing pages later) and every report. Fails, writing nothing, when a folder has no
/// readable journal, or when the folders' sites, page lists, presets, categories or runs
/// differ (the message names the folder and the setting). After an interrupt it stops
/// copying pages and writes reports over the pages taken so far, marked as interrupted.
Result<MergeEnd> MergeShards(const std::string& outDir, const std::vector<std::string>& dirs,
                             const MergeOptions& options);

}  // namespace kwa::pipeline
