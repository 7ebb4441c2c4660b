#pragma once
/// Joins the report folders of the shards of one run into one report folder.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kwa::pipeline {

struct MergeEnd {
  size_t pages = 0;                  ///< pages in the merged reports
  size_t planned = 0;                ///< pages of the list
  std::vector<std::string> missing;  ///< addresses no folder had finished, in list order
};

/// Reads each folder's journal and writes into `outDir` (created as needed): every page
/// record any folder finished, the site-wide checks of the folder that ran them, the
/// Lighthouse files of the pages, a journal of its own (so `--resume outDir` can audit the
/// missing pages later) and every report. Fails, writing nothing, when a folder has no
/// readable journal or the folders' sites or page lists differ.
Result<MergeEnd> MergeShards(const std::string& outDir, const std::vector<std::string>& dirs,
                             const std::string& logoPath);

}  // namespace kwa::pipeline
