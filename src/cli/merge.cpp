#include "cli/merge.h"

#include "cli/flags.h"
#include "pipeline/merge.h"
#include "platform/console.h"

namespace kwa::cli {

int RunMerge(const std::vector<std::string>& args) {
  std::string logo = "logo.webp";
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--logo" && i + 1 < args.size()) {
      logo = args[++i];
    } else if (args[i].starts_with("--logo=")) {
      logo = args[i].substr(7);
    } else if (args[i] == "-h" || args[i] == "--help") {
      console::Line(std::string("Usage:\n  ") + kCommandName +
                    " merge OUTDIR DIR... [--logo FILE]\n\nJoins the report folders of the "
                    "shards of one run (--shard K/N) into OUTDIR with every report.");
      return 0;
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.size() < 2) {
    console::ErrLine(std::string("Error: merge takes an output folder and at least one shard "
                                 "folder: ") +
                     kCommandName + " merge OUTDIR DIR...");
    return 1;
  }
  const std::vector<std::string> dirs(words.begin() + 1, words.end());
  auto merged = pipeline::MergeShards(words[0], dirs, logo);
  if (!merged) {
    console::Err("Merge refused: " + merged.error().message);
    return 1;
  }
  if (merged->missing.empty()) {
    console::Ok("Merged " + std::to_string(merged->pages) + " pages into " + words[0]);
  } else {
    console::Warn("Merged " + std::to_string(merged->pages) + " of " +
                  std::to_string(merged->planned) + " pages into " + words[0] + "; " +
                  std::to_string(merged->missing.size()) + " missing (listed above); --resume " +
                  words[0] + " audits them");
  }
  return 0;
}

}  // namespace kwa::cli
