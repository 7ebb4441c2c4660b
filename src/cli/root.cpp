#include "cli/root.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "audit/flow_runner.h"
#include "budget/budget.h"
#include "budget/flow_limits.h"
#include "budget/junit.h"
#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/help.h"
#include "cli/history_command.h"
#include "cli/merge.h"
#include "config/dependencies.h"
#include "pipeline/baseline_choice.h"
#include "pipeline/flow_pass.h"
#include "pipeline/pages_list.h"
#include "pipeline/session_scope.h"
#include "pipeline/site.h"
#include "pipeline/skip.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "version.h"

namespace kwa::cli {
namespace {

constexpr int kMinSites = 1;

/// A rejected command line: "Error: <message>" and the usage on the error stream, the message
/// once more on standard output, exit status 1.
int reject(const std::string& message) {
  console::ErrLine("Error: " + message);
  console::ErrLine(UsageText());
  console::Line(message);
  return 1;
}

void printOpeningBanner() {
  console::Line("\n\033[1;36m╔══════════════════════════════════════════════════════════╗\033[0m");
  console::Line(
      "\033[1;36m║       \U0001F50D  Korvane Web Audit Tool                          ║\033[0m");
  console::Line("\033[1;36m╚══════════════════════════════════════════════════════════╝\033[0m\n");
}

void printCompletionBanner(bool discoveryOnly) {
  console::Line("\n\033[1;32m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m");
  // A discovery-only run audited nothing, so it must not say it did.
  console::Line(discoveryOnly
                    ? "\033[1;32m  ✅  Discovery complete: pages listed in pages.tsv\033[0m"
                    : "\033[1;32m  ✅  All audits complete!\033[0m");
  console::Line("\033[1;32m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");
}

/// The closing lines of a run in which some site was not audited: never "complete".
void printNotAuditedBanner(const std::vector<std::string>& sites) {
  console::Line("\n\033[1;31m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m");
  console::Line("\033[1;31m  ✖  Not audited: " + std::to_string(sites.size()) + " site(s)\033[0m");
  for (const auto& s : sites) console::Line("\033[1;31m     " + s + "\033[0m");
  console::Line("\033[1;31m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");
}

/// Exit status of a run in which an error-level budget limit failed on some site.
constexpr int kBudgetFailed = 2;
/// Exit status of a run in which some site was not audited at all; it wins over a failed
/// budget, since a site nobody measured is the bigger news.
constexpr int kSiteNotAudited = 3;

/// With --budget, the sites that were not audited and have no report folder to hold their
/// junit.xml: one test suite each in the working folder's junit.xml, so CI sees them fail.
void writeNotAuditedJUnit(const budget::Budget& budget,
                          const std::vector<std::pair<std::string, std::string>>& sites) {
  if (sites.empty()) return;
  std::vector<budget::Outcome> outcomes(sites.size());
  std::vector<budget::SiteOutcome> suites;
  for (size_t i = 0; i < sites.size(); ++i) {
    outcomes[i].File = budget.File;
    outcomes[i].NotAudited = sites[i].second;
    suites.push_back({sites[i].first, &outcomes[i]});
  }
  if (auto w = budget::WriteJUnit(".", suites, budget.File); !w) {
    console::Warn("Could not write junit.xml: " + w.error().Message);
  } else {
    console::Info("junit.xml of the site(s) not audited: written in the working folder");
  }
}

/// The closing lines of a run stopped by SIGINT or SIGTERM.
void printInterruptedBanner() {
  console::Line("\n\033[1;33m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m");
  console::Line("\033[1;33m  ⚠  Interrupted: the run stopped before its end\033[0m");
  console::Line("\033[1;33m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");
}

/// Runs every site; returns the exit status: 0, 2 when a budget failed, 130/143 when interrupted.
int runAction(const std::vector<std::string>& sites, pipeline::RunFlags& flags) {
  // First, before any thread exists: every thread started later inherits the blocked signals.
  if (auto installed = platform::InstallInterruptHandling(
          {"Interrupted — stopping the running tools, then writing the reports of the pages "
           "finished so far. Press Ctrl-C again to quit at once.",
           "Quitting at once: tools stopped, temporary files removed."});
      !installed) {
    console::Warn("Ctrl-C will not stop cleanly: " + installed.error().Message);
  }
  config::CheckAndInstallDependencies(flags.DiscoverOnly);
  bool budgetFailed = false;
  std::vector<std::string> notAudited;  // "<site>: <why>", for the closing lines
  // With --budget, the sites not audited that have no report folder: (site, why).
  std::vector<std::pair<std::string, std::string>> junitHere;
  auto note = [&](const std::string& site, const pipeline::SiteEnd& end) {
    budgetFailed = budgetFailed || end.BudgetFailed;
    // A discovery-only run audits nothing by design: a site it could not list is said on its
    // [ERR] line, not in the exit status.
    if (!end.NotAudited || flags.DiscoverOnly) return;
    notAudited.push_back(site + ": " + *end.NotAudited);
    if (!end.JunitWritten) junitHere.emplace_back(site, *end.NotAudited);
  };
  printOpeningBanner();
  if (auto unknown = pipeline::UnknownSkipWarning(pipeline::ParseSkip(flags.SkipTools));
      !unknown.empty()) {
    console::Warn(unknown);
  }
  (void)pipeline::UnscopedHeaderWarnings(flags);
  if (!flags.ResumeDir.empty()) {
    if (auto done = pipeline::ResumeSite(flags); !done) {
      console::Raw("\033[1;31m[ERR]\033[0m Failed to resume " + flags.ResumeDir + ": " +
                   done.error().Message + "\n");
      return 1;
    } else {
      note(flags.ResumeDir, *done);
    }
  }
  for (size_t i = 0; i < sites.size() && !platform::Interrupted(); ++i) {
    if (i > 0) {
      console::Line(
          "\n\033[1;34m─────────────────────────────────────────────────────────\033[0m\n");
    }
    if (auto done = pipeline::ProcessSite(sites[i], flags); !done) {
      console::Raw("\033[1;31m[ERR]\033[0m Failed to process " + sites[i] + ": " +
                   done.error().Message + "\n");
      pipeline::SiteEnd failed;
      failed.NotAudited = done.error().Message;
      note(sites[i], failed);
    } else {
      note(sites[i], *done);
    }
  }
  if (flags.Budget) writeNotAuditedJUnit(*flags.Budget, junitHere);
  if (platform::Interrupted()) {
    printInterruptedBanner();
    return platform::InterruptExitStatus();
  }
  if (!notAudited.empty()) {
    printNotAuditedBanner(notAudited);
    return kSiteNotAudited;
  }
  printCompletionBanner(flags.DiscoverOnly);
  return budgetFailed ? kBudgetFailed : 0;
}

/// How long `--version -i` waits for each outside tool to say its version.
constexpr std::chrono::seconds kToolVersionTimeout{30};

/// "--version": the program's version; with -i the outside tools' versions below it.
void printVersion(bool info) {
  console::Line(std::string(kCommandName) + " " + kVersion);
  if (!info) return;
  console::Line("\nOutside tools:");
  auto tools = config::ToolVersions(kToolVersionTimeout);
  size_t width = 0;
  for (const auto& t : tools) width = std::max(width, t.Name.size());
  for (const auto& t : tools) {
    std::string line = "  " + t.Name + std::string(width - t.Name.size() + 2, ' ') + t.Version;
    if (!t.Path.empty()) line += "  (" + t.Path + ")";
    console::Line(line);
  }
}

/// The option name at the start of a CLI11 message such as "--max: 1 required INT missing".
std::string leadingOption(const std::string& what) {
  auto colon = what.find(':');
  return colon == std::string::npos ? what : what.substr(0, colon);
}

/// The budget's rules against the devices of --preset. A --preset the flag reader refused
/// never gets here; one that is no device list is left to it.
Status budgetDevices(const pipeline::RunFlags& flags) {
  if (!flags.Budget) return {};
  auto devices = config::ParseDevices(flags.Preset);
  if (!devices) return {};
  return budget::CheckDevices(*flags.Budget, *devices, flags.Preset);
}

/// The rules between flags and addresses, checked once every flag is read, then the run.
int RunCommandLine(CommandLine& line) {
  pipeline::RunFlags& flags = line.Run;
  std::vector<std::string>& sites = line.Sites;
  if (flags.PagesList) {
    // The list names its site; an address on the command line may still say it.
    if (sites.empty()) sites.push_back(pipeline::SiteOf(flags.PagesList->URLs.front()));
    if (sites.size() > 1) return reject("--pages takes one site: the one its list belongs to");
  }
  if (!flags.ResumeDir.empty()) {
    // The folder's journal names the site, its pages and its slice.
    if (!sites.empty() || flags.PagesList || line.ShardAsked) {
      return reject("--resume takes no site address, --pages or --shard: the folder holds them");
    }
    // The journal keeps the page list these chose, not the flags: given again they would
    // change nothing, and nobody should believe they did.
    for (const char* name : {"max", "include", "exclude", "robots"}) {
      if (flags.Given.contains(name)) {
        return reject(std::string("--") + name +
                      " cannot be given with --resume: the run's page list is kept as it was");
      }
    }
    if (flags.Given.contains("flow")) {
      return reject("--flow cannot be given with --resume: the run's flows are kept as they were");
    }
    return runAction({}, flags);
  }
  // A rule naming a device this run does not measure could only fail as "not measured". A
  // resumed run is checked against its journal's devices instead.
  if (auto refused = budgetDevices(flags); !refused) return reject(refused.error().Message);
  // A rule on a flow the run does not replay, or on a step or value it does not measure,
  // could only fail as "not measured".
  if (flags.Budget) {
    if (auto refused = budget::CheckFlows(*flags.Budget, flags.Flows); !refused) {
      return reject(refused.error().Message);
    }
  }
  if (!flags.PagesList && !flags.Shard.Whole()) {
    // Discovery of one site on several machines need not find the same pages in the same
    // order; a split of a fixed list is the same on every machine.
    return reject("--shard needs --pages: discover once (--discover-only), then split its list");
  }

  if (static_cast<int>(sites.size()) < kMinSites) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "requires at least %d arg(s), only received %d", kMinSites,
                  static_cast<int>(sites.size()));
    return reject(msg);
  }
  if (auto placed = pipeline::CheckFlowSites(flags.Flows, sites); !placed) {
    return reject(placed.error().Message);
  }
  // Without the replay every flow would fail after the whole site was audited: said now.
  if (!flags.Flows.empty()) {
    if (auto ready = audit::FlowRunnerReady(); !ready) {
      return reject("--flow: flows cannot be replayed here: " + ready.error().Message);
    }
  }

  // A --baseline of another site, preset or set of categories would compare unlike runs.
  for (const auto& site : flags.NoBaseline ? std::vector<std::string>{} : sites) {
    auto address = pipeline::ParseSiteAddress(site);
    if (!address) continue;  // said, and counted as not audited, when the site's turn comes
    if (auto fits = pipeline::CheckExplicitBaseline(flags.BaselineDir, address->Domain,
                                                    flags.Preset, flags.Categories);
        !fits) {
      return reject(fits.error().Message);
    }
  }

  return runAction(sites, flags);
}

}  // namespace

/// Where CLI11 leaves the value(s) of one row until the row is read: the last text of a flag,
/// every text of a repeatable one, the state of a switch.
struct Given {
  std::string Text;
  std::vector<std::string> Texts;
  bool On = false;
};

int Execute(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "completion") {
    if (args.size() == 2) {
      if (auto script = CompletionScript(args[1])) {
        std::fputs(script->c_str(), stdout);
        return 0;
      }
    }
    return reject("completion takes one shell: bash, zsh, fish or powershell");
  }
  if (!args.empty() && args[0] == "merge") {
    return RunMerge(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (!args.empty() && args[0] == "history") {
    return RunHistory(std::vector<std::string>(args.begin() + 1, args.end()));
  }

  const std::vector<Flag>& rows = FlagsInReadingOrder();
  std::vector<Given> given(rows.size());  // sized once: CLI11 keeps references into it
  CommandLine line;

  CLI::App app{kShortDescription, kCommandName};
  app.set_help_flag("-h,--help");
  app.allow_extras(true);
  std::vector<std::string> valueFlags;  // "--cats" and the like, for the "--cats=" words below
  for (size_t i = 0; i < rows.size(); ++i) {
    const Flag& f = rows[i];
    const std::string names = (f.Shorthand.empty() ? "" : "-" + f.Shorthand + ",") + "--" + f.Name;
    if (!TakesValue(f)) {
      app.add_flag(names, given[i].On, f.Help);
    } else if (f.Repeatable) {
      app.add_option(names, given[i].Texts, f.Help)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->expected(1)
          ->allow_extra_args(false);
      valueFlags.push_back("--" + f.Name);
    } else {
      app.add_option(names, given[i].Text, f.Help)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      valueFlags.push_back("--" + f.Name);
    }
  }
  app.add_option("urls", line.Sites);

  // "--cats=" gives the flag an empty value; CLI11 would take the next word instead, so the
  // empty value is handed over as a word of its own.
  std::vector<std::string> words;
  for (const auto& a : args) {
    const std::string flag = a.size() > 1 ? a.substr(0, a.size() - 1) : std::string();
    if (a.starts_with("--") && a.ends_with("=") &&
        std::find(valueFlags.begin(), valueFlags.end(), flag) != valueFlags.end()) {
      words.push_back(flag);
      words.emplace_back();
    } else {
      words.push_back(a);
    }
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes the arguments back to front

  try {
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  } catch (const CLI::ConversionError& e) {
    // CLI11 writes "Could not convert: --info = maybe"; only the boolean flags convert here.
    std::string what = e.what();
    auto colon = what.find(": ");
    auto eq = what.find(" = ");
    if (colon == std::string::npos || eq == std::string::npos || eq < colon) return reject(what);
    std::string flag = what.substr(colon + 2, eq - colon - 2);
    for (const Flag& f : rows) {
      if (flag == "--" + f.Name || (!f.Shorthand.empty() && flag == "-" + f.Shorthand)) {
        flag = Label(f);
      }
    }
    return reject("invalid argument \"" + what.substr(eq + 3) + "\" for \"" + flag +
                  "\" flag: not true or false");
  } catch (const CLI::ArgumentMismatch& e) {
    return reject("flag needs an argument: " + leadingOption(e.what()));
  } catch (const CLI::ParseError& e) {
    return reject(e.what());
  }
  for (const auto& extra : app.remaining()) {
    if (extra.starts_with("-")) return reject("unknown flag: " + extra);
    line.Sites.push_back(extra);
  }

  // Each flag written on the command line is read into the run's flags, in reading order; the
  // first value refused ends the run before any site is touched.
  for (size_t i = 0; i < rows.size(); ++i) {
    const Flag& f = rows[i];
    if (app.count("--" + f.Name) == 0) continue;
    line.Run.Given.insert(f.Name);
    const std::vector<std::string> values =
        !TakesValue(f) ? std::vector<std::string>{given[i].On ? "true" : "false"}
        : f.Repeatable ? given[i].Texts
                       : std::vector<std::string>{given[i].Text};
    if (auto bound = Bind(f, values, line); !bound) return reject(bound.error().Message);
    // A request answers at once, whatever else the line holds.
    if (line.Version) {
      printVersion(line.Run.InfoMode);
      return 0;
    }
  }
  return RunCommandLine(line);
}

}  // namespace kwa::cli
