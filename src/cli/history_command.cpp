#include "cli/history_command.h"

#include <optional>

#include "cli/flags.h"
#include "cli/subcommand_args.h"
#include "history/listing.h"
#include "history/store.h"
#include "platform/console.h"
#include "platform/database.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kwa::cli {
namespace {

int refuse(const std::string& message) {
  console::ErrLine("Error: " + message);
  return 1;
}

constexpr size_t kDefaultLast = 10;

}  // namespace

int RunHistory(const std::vector<std::string>& args) {
  std::string address = history::kDefaultAddress;
  std::string site;
  size_t last = kDefaultLast;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (auto h = FlagValue(args, i, "history")) {
      address = *h;
    } else if (auto s = FlagValue(args, i, "site")) {
      site = *s;
    } else if (auto n = FlagValue(args, i, "last")) {
      auto parsed = platform::ParseWholeNumber(*n, 1, 100000);
      if (!parsed) {
        return refuse("invalid argument \"" + *n +
                      "\" for \"--last\" flag: " + parsed.error().Message);
      }
      last = static_cast<size_t>(*parsed);
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "-h" || args[i] == "--help") {
      console::Line(std::string("Usage:\n  ") + kCommandName +
                    " history [--history URL] [--site DOMAIN] [--last N] [--json]\n\n"
                    "Lists the runs recorded in the history store (by default " +
                    history::kDefaultAddress +
                    " in this folder), the newest first: per site the last N runs (10 unless "
                    "--last says) with their date, label or commit, the category averages and "
                    "their change from the run before, the pages audited and the budget's "
                    "outcome. --json prints the same for programs (docs/history.schema.json).");
      return 0;
    } else {
      return refuse("unknown argument for history: " + args[i]);
    }
  }
  auto parsed = platform::ParseDatabaseAddress(address);
  if (!parsed) return refuse("invalid argument for \"--history\" flag: " + parsed.error().Message);
  // Listing must not leave an empty store behind where none was.
  if (parsed->Dialect == platform::SqlDialect::SQLite && !platform::Exists(parsed->Target)) {
    return refuse("no history store at " + parsed->Target +
                  ": each run records one there unless --no-history (or --history names "
                  "another)");
  }
  auto store = history::Store::Open(address);
  if (!store) return refuse(store.error().Message);
  auto runs = store->Runs(site, last);
  if (!runs) return refuse(runs.error().Message);
  if (json) {
    console::Line(history::ListingJson(*runs, last, store->Shown()).dump(2));
  } else {
    console::Line(history::ListingText(*runs, last));
  }
  return 0;
}

}  // namespace kwa::cli
