#include "cli/merge.h"

#include <limits>
#include <optional>

#include "budget/budget.h"
#include "cli/flags.h"
#include "cli/subcommand_args.h"
#include "findings/waivers.h"
#include "pipeline/merge.h"
#include "pipeline/site.h"
#include "platform/console.h"
#include "platform/database.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace kwa::cli {
namespace {

int refuse(const std::string& message) {
  console::ErrLine("Error: " + message);
  console::Line(message);
  return 1;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args) {
  // The flags merge shares with a run have a run's defaults.
  const pipeline::RunFlags defaults;
  pipeline::MergeOptions options;
  options.LogoPath = defaults.LogoPath;
  options.BaselineDir = defaults.BaselineDir;
  options.NoBaseline = defaults.NoBaseline;
  std::string budgetFile;
  std::string waiversFile;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (auto v = FlagValue(args, i, "logo")) {
      options.LogoPath = *v;
    } else if (auto b = FlagValue(args, i, "budget")) {
      budgetFile = *b;
    } else if (auto w = FlagValue(args, i, "waivers")) {
      waiversFile = *w;
    } else if (auto d = FlagValue(args, i, "baseline")) {
      options.BaselineDir = *d;
    } else if (args[i] == "--no-baseline") {
      options.NoBaseline = true;
    } else if (auto h = FlagValue(args, i, "history")) {
      if (auto address = platform::ParseDatabaseAddress(*h); !address) {
        return refuse("invalid argument for \"--history\" flag: " + address.error().Message);
      }
      options.History.Address = *h;
    } else if (args[i] == "--no-history") {
      options.History.Off = true;
    } else if (auto k = FlagValue(args, i, "history-keep")) {
      auto keep = platform::ParseWholeNumber(*k, 0, std::numeric_limits<int64_t>::max());
      if (!keep)
        return refuse("invalid argument \"" + *k +
                      "\" for \"--history-keep\" flag: " + keep.error().Message);
      options.History.Keep = *keep;
    } else if (auto l = FlagValue(args, i, "label")) {
      options.History.Label = *l;
    } else if (args[i] == "-h" || args[i] == "--help") {
      console::Line(
          std::string("Usage:\n  ") + kCommandName +
          " merge OUTDIR DIR... [--logo FILE] [--budget FILE] [--waivers FILE] "
          "[--baseline DIR | --no-baseline] [--history URL | --no-history] [--history-keep N] "
          "[--label TEXT]\n\nJoins the report folders of the shards "
          "of one run (--shard K/N) into OUTDIR with every report; --budget checks the "
          "whole budget on the merged site (exit status 2 when an error-level limit "
          "fails); --waivers marks the accepted findings; the merged run is recorded in the "
          "history (by default the store beside the first shard folder).");
      return 0;
    } else if (args[i].starts_with("-")) {
      return refuse("unknown flag for merge: " + args[i]);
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
  if (!budgetFile.empty()) {
    auto budget = budget::LoadBudget(budgetFile);
    if (!budget) return refuse(budget.error().Message);
    options.Budget = std::move(*budget);
  }
  if (!waiversFile.empty()) {
    auto waivers = findings::LoadWaivers(waiversFile);
    if (!waivers) return refuse(waivers.error().Message);
    options.Waivers = std::move(*waivers);
  }
  // As a run does: the first SIGINT or SIGTERM stops the copying and the printing, the
  // reports are written over what was merged, marked as interrupted; a second quits at once.
  if (auto installed = platform::InstallInterruptHandling(
          {"Interrupted — writing the reports of the pages merged so far. Press Ctrl-C again to "
           "quit at once.",
           "Quitting at once: tools stopped, temporary files removed."});
      !installed) {
    console::Warn("Ctrl-C will not stop cleanly: " + installed.error().Message);
  }
  const std::vector<std::string> dirs(words.begin() + 1, words.end());
  auto merged = pipeline::MergeShards(words[0], dirs, options);
  if (!merged) {
    console::Err("Merge refused: " + merged.error().Message);
    return 1;
  }
  if (merged->Interrupted || platform::Interrupted()) {
    console::Warn("Merge interrupted: the reports in " + words[0] + " cover " +
                  std::to_string(merged->Pages) + " of " + std::to_string(merged->Planned) +
                  " pages");
    return platform::InterruptExitStatus();
  }
  if (merged->Missing.empty()) {
    console::Ok("Merged " + std::to_string(merged->Pages) + " pages into " + words[0]);
  } else {
    console::Warn("Merged " + std::to_string(merged->Pages) + " of " +
                  std::to_string(merged->Planned) + " pages into " + words[0] + "; " +
                  std::to_string(merged->Missing.size()) + " missing (listed above); --resume " +
                  words[0] + " audits them");
  }
  return merged->BudgetFailed ? 2 : 0;
}

}  // namespace kwa::cli
