#include "cli/root.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "budget/budget.h"
#include "budget/junit.h"
#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/merge.h"
#include "config/dependencies.h"
#include "config/session.h"
#include "discovery/login.h"
#include "discovery/url_filter.h"
#include "pipeline/baseline_choice.h"
#include "pipeline/pages_list.h"
#include "pipeline/session_scope.h"
#include "pipeline/site.h"
#include "pipeline/skip.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "version.h"

namespace kwa::cli {
namespace {

constexpr int kMinSites = 1;

std::string FlagColumn(const FlagSpec& f) {
  std::string col = f.shorthand.empty() ? "      " : "  -" + f.shorthand + ", ";
  col += "--" + f.name;
  if (f.type != "bool") col += " " + f.type;
  return col;
}

/// The "Usage:" part of the help, also written after a parse error.
std::string UsageText() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& f : Flags()) {
    std::string help = f.help;
    if (f.repeatable) help += " (may be given more than once)";
    if (f.type != "bool" && !f.defaultText.empty() && f.defaultText != "0") {
      help += " (default \"" + f.defaultText + "\")";
    }
    rows.emplace_back(FlagColumn(f), help);
  }
  rows.emplace_back("  -h, --help", std::string("help for ") + kCommandName);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    auto key = [](const std::string& c) { return c.substr(c.find("--")); };
    return key(a.first) < key(b.first);
  });
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  std::string text = std::string("Usage:\n  ") + kCommandName + " [urls...] [flags]\n  " +
                     kCommandName + " completion bash|zsh|fish|powershell\n  " + kCommandName +
                     " merge OUTDIR DIR...\n\nFlags:\n";
  for (const auto& r : rows) {
    text += r.first + std::string(width - r.first.size() + 3, ' ') + r.second + "\n";
  }
  return text;
}

std::string HelpText() {
  return std::string(kShortDescription) + "\n\n" + UsageText();
}

/// A rejected command line: "Error: <message>" and the usage on the error stream, the message
/// once more on standard output, exit status 1.
int Reject(const std::string& message) {
  console::ErrLine("Error: " + message);
  console::ErrLine(UsageText());
  console::Line(message);
  return 1;
}

void PrintOpeningBanner() {
  console::Line("\n\033[1;36m╔══════════════════════════════════════════════════════════╗\033[0m");
  console::Line(
      "\033[1;36m║       \U0001F50D  Korvane Web Audit Tool                          ║\033[0m");
  console::Line("\033[1;36m╚══════════════════════════════════════════════════════════╝\033[0m\n");
}

void PrintCompletionBanner(bool discoveryOnly) {
  console::Line("\n\033[1;32m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m");
  // A discovery-only run audited nothing, so it must not say it did.
  console::Line(discoveryOnly
                    ? "\033[1;32m  ✅  Discovery complete: pages listed in pages.tsv\033[0m"
                    : "\033[1;32m  ✅  All audits complete!\033[0m");
  console::Line("\033[1;32m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");
}

/// The closing lines of a run in which some site was not audited: never "complete".
void PrintNotAuditedBanner(const std::vector<std::string>& sites) {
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
void WriteNotAuditedJUnit(const budget::Budget& budget,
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
    console::Warn("Could not write junit.xml: " + w.error().message);
  } else {
    console::Info("junit.xml of the site(s) not audited: written in the working folder");
  }
}

/// The closing lines of a run stopped by SIGINT or SIGTERM.
void PrintInterruptedBanner() {
  console::Line("\n\033[1;33m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m");
  console::Line("\033[1;33m  ⚠  Interrupted: the run stopped before its end\033[0m");
  console::Line("\033[1;33m━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\033[0m\n");
}

/// Runs every site; returns the exit status: 0, 2 when a budget failed, 130/143 when interrupted.
int RunAction(const std::vector<std::string>& sites, pipeline::RunFlags& flags) {
  // First, before any thread exists: every thread started later inherits the blocked signals.
  if (auto installed = platform::InstallInterruptHandling(
          {"Interrupted — stopping the running tools, then writing the reports of the pages "
           "finished so far. Press Ctrl-C again to quit at once.",
           "Quitting at once: tools stopped, temporary files removed."});
      !installed) {
    console::Warn("Ctrl-C will not stop cleanly: " + installed.error().message);
  }
  config::CheckAndInstallDependencies(flags.discoverOnly);
  bool budgetFailed = false;
  std::vector<std::string> notAudited;  // "<site>: <why>", for the closing lines
  // With --budget, the sites not audited that have no report folder: (site, why).
  std::vector<std::pair<std::string, std::string>> junitHere;
  auto note = [&](const std::string& site, const pipeline::SiteEnd& end) {
    budgetFailed = budgetFailed || end.budgetFailed;
    // A discovery-only run audits nothing by design: a site it could not list is said on its
    // [ERR] line, not in the exit status.
    if (!end.notAudited || flags.discoverOnly) return;
    notAudited.push_back(site + ": " + *end.notAudited);
    if (!end.junitWritten) junitHere.emplace_back(site, *end.notAudited);
  };
  PrintOpeningBanner();
  if (auto unknown = pipeline::UnknownSkipWarning(pipeline::ParseSkip(flags.skipTools));
      !unknown.empty()) {
    console::Warn(unknown);
  }
  (void)pipeline::UnscopedHeaderWarnings(flags);
  if (!flags.resumeDir.empty()) {
    if (auto done = pipeline::resumeSite(flags); !done) {
      console::Raw("\033[1;31m[ERR]\033[0m Failed to resume " + flags.resumeDir + ": " +
                   done.error().message + "\n");
      return 1;
    } else {
      note(flags.resumeDir, *done);
    }
  }
  for (size_t i = 0; i < sites.size() && !platform::Interrupted(); ++i) {
    if (i > 0) {
      console::Line(
          "\n\033[1;34m─────────────────────────────────────────────────────────\033[0m\n");
    }
    if (auto done = pipeline::processSite(sites[i], flags); !done) {
      console::Raw("\033[1;31m[ERR]\033[0m Failed to process " + sites[i] + ": " +
                   done.error().message + "\n");
      pipeline::SiteEnd failed;
      failed.notAudited = done.error().message;
      note(sites[i], failed);
    } else {
      note(sites[i], *done);
    }
  }
  if (flags.budget) WriteNotAuditedJUnit(*flags.budget, junitHere);
  if (platform::Interrupted()) {
    PrintInterruptedBanner();
    return platform::InterruptExitStatus();
  }
  if (!notAudited.empty()) {
    PrintNotAuditedBanner(notAudited);
    return kSiteNotAudited;
  }
  PrintCompletionBanner(flags.discoverOnly);
  return budgetFailed ? kBudgetFailed : 0;
}

/// How long `--version -i` waits for each outside tool to say its version.
constexpr std::chrono::seconds kToolVersionTimeout{30};

/// "--version": the program's version; with -i the outside tools' versions below it.
void PrintVersion(bool info) {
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
std::string LeadingOption(const std::string& what) {
  auto colon = what.find(':');
  return colon == std::string::npos ? what : what.substr(0, colon);
}

}  // namespace

using config::kMaxRuns;

int Execute(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "completion") {
    if (args.size() == 2) {
      if (auto script = CompletionScript(args[1])) {
        std::fputs(script->c_str(), stdout);
        return 0;
      }
    }
    return Reject("completion takes one shell: bash, zsh, fish or powershell");
  }
  if (!args.empty() && args[0] == "merge") {
    return RunMerge(std::vector<std::string>(args.begin() + 1, args.end()));
  }

  pipeline::RunFlags flags;
  std::map<std::string, std::string> text;  // value flags, read as typed and converted below
  std::map<std::string, std::vector<std::string>> lists;  // repeatable flags, every value
  std::vector<std::string> sites;
  bool info = false;
  bool discover_only = false;
  bool version = false;
  bool robots = false;
  bool no_baseline = false;

  CLI::App app{kShortDescription, kCommandName};
  app.set_help_flag("-h,--help");
  app.allow_extras(true);
  for (const auto& f : Flags()) {
    if (f.name == "info") {
      app.add_flag("-i,--info", info, f.help);
    } else if (f.name == "discover-only") {
      app.add_flag("--discover-only", discover_only, f.help);
    } else if (f.name == "no-baseline") {
      app.add_flag("--no-baseline", no_baseline, f.help);
    } else if (f.name == "version") {
      app.add_flag("--version", version, f.help);
    } else if (f.name == "robots") {
      app.add_flag("--robots", robots, f.help);
    } else if (f.repeatable) {
      app.add_option("--" + f.name, lists[f.name], f.help)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->expected(1)
          ->allow_extra_args(false);
    } else {
      text[f.name] = f.defaultText;
      app.add_option("--" + f.name, text[f.name], f.help)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
  app.add_option("urls", sites);

  // "--cats=" gives the flag an empty value; CLI11 would take the next word instead, so the
  // empty value is handed over as a word of its own.
  std::vector<std::string> words;
  for (const auto& a : args) {
    const std::string name = a.size() > 3 ? a.substr(2, a.size() - 3) : std::string();
    if (a.starts_with("--") && a.ends_with("=") &&
        (text.count(name) > 0 || lists.count(name) > 0)) {
      words.push_back(a.substr(0, a.size() - 1));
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
    if (colon == std::string::npos || eq == std::string::npos || eq < colon) return Reject(what);
    std::string flag = what.substr(colon + 2, eq - colon - 2);
    if (flag == "--info" || flag == "-i") flag = "-i, --info";
    return Reject("invalid argument \"" + what.substr(eq + 3) + "\" for \"" + flag +
                  "\" flag: not true or false");
  } catch (const CLI::ArgumentMismatch& e) {
    return Reject("flag needs an argument: " + LeadingOption(e.what()));
  } catch (const CLI::ParseError& e) {
    return Reject(e.what());
  }
  for (const auto& extra : app.remaining()) {
    if (extra.starts_with("-")) return Reject("unknown flag: " + extra);
    sites.push_back(extra);
  }
  if (version) {
    PrintVersion(info);
    return 0;
  }

  const std::string& max = text["max"];
  auto [end, ec] = std::from_chars(max.data(), max.data() + max.size(), flags.maxURLs);
  if (ec != std::errc() || end != max.data() + max.size() || max.empty()) {
    return Reject("invalid argument \"" + max + "\" for \"--max\" flag: not a whole number");
  }
  const std::string& runs = text["runs"];
  auto [runsEnd, runsEc] = std::from_chars(runs.data(), runs.data() + runs.size(), flags.runs);
  if (runsEc != std::errc() || runsEnd != runs.data() + runs.size() || runs.empty() ||
      flags.runs < 1 || flags.runs > kMaxRuns) {
    return Reject("invalid argument \"" + runs +
                  "\" for \"--runs\" flag: not a whole number from 1 to " +
                  std::to_string(kMaxRuns));
  }
  flags.preset = text["preset"];
  if (flags.preset != "mobile" && flags.preset != "desktop") {
    return Reject("invalid argument \"" + flags.preset +
                  "\" for \"--preset\" flag: not mobile or desktop");
  }
  flags.categories = text["cats"];
  flags.logoPath = text["logo"];
  flags.crawlerArg = text["crawler"];
  // Every --skip adds its tools; a name of no tool is kept (it matches nothing) but said.
  flags.skipTools = pipeline::JoinSkipValues(lists["skip"]);
  flags.observatoryURL = text["observatory-url"];
  flags.zapImage = text["zap-image"];
  flags.siteoneImage = text["siteone-image"];
  flags.infoMode = info;
  flags.robots = robots;
  // A bad expression stops the run before any site is touched.
  auto filter = discovery::UrlFilter::Make(lists["include"], lists["exclude"]);
  if (!filter) return Reject(filter.error().message);
  flags.filter = std::move(*filter);
  flags.discoverOnly = discover_only;
  flags.baselineDir = text["baseline"];
  flags.noBaseline = no_baseline;
  // A malformed session is refused before any site is touched; the message names the flag
  // or the file and line, never a value.
  auto session = config::Session::FromFlags(lists["header"], lists["cookie"], text["cookies"]);
  if (!session) return Reject(session.error().message);
  flags.session = std::move(*session);
  flags.loginURL = text["login-url"];
  if (auto login = discovery::LoginDetector::Create(flags.loginURL); !login) {
    return Reject(login.error().message);
  }
  if (const std::string& file = text["budget"]; !file.empty()) {
    auto budget = budget::LoadBudget(file);
    if (!budget) return Reject(budget.error().message);
    flags.budget = std::move(*budget);
  }

  if (const std::string& shard = text["shard"]; !shard.empty()) {
    auto parsed = pipeline::ParseShard(shard);
    if (!parsed) return Reject(parsed.error().message);
    flags.shard = *parsed;
  }
  if (const std::string& file = text["pages"]; !file.empty()) {
    auto tsv = file == "-" ? platform::ReadFile("/dev/stdin") : platform::ReadFile(file);
    if (!tsv) return Reject("cannot read --pages " + file + ": " + tsv.error().message);
    auto list = pipeline::ReadPagesList(*tsv);
    if (!list) return Reject("--pages " + file + ": " + list.error().message);
    // The list names its site; an address on the command line may still say it.
    if (sites.empty()) sites.push_back(pipeline::SiteOf(list->URLs.front()));
    if (sites.size() > 1) return Reject("--pages takes one site: the one its list belongs to");
    flags.pagesList = std::move(*list);
  }
  for (const char* name : {"preset", "runs", "cats", "max", "include", "exclude", "robots"}) {
    if (app.count(std::string("--") + name) > 0) flags.given.insert(name);
  }
  flags.resumeDir = text["resume"];
  if (!flags.resumeDir.empty()) {
    // The folder's journal names the site, its pages and its slice.
    if (!sites.empty() || flags.pagesList || !text["shard"].empty()) {
      return Reject("--resume takes no site address, --pages or --shard: the folder holds them");
    }
    // The journal keeps the page list these chose, not the flags: given again they would
    // change nothing, and nobody should believe they did.
    for (const char* name : {"max", "include", "exclude", "robots"}) {
      if (flags.given.contains(name)) {
        return Reject(std::string("--") + name +
                      " cannot be given with --resume: the run's page list is kept as it was");
      }
    }
    return RunAction({}, flags);
  }
  if (!flags.pagesList && !flags.shard.Whole()) {
    // Discovery of one site on several machines need not find the same pages in the same
    // order; a split of a fixed list is the same on every machine.
    return Reject("--shard needs --pages: discover once (--discover-only), then split its list");
  }

  if (static_cast<int>(sites.size()) < kMinSites) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "requires at least %d arg(s), only received %d", kMinSites,
                  static_cast<int>(sites.size()));
    return Reject(msg);
  }

  // A --baseline of another site, preset or set of categories would compare unlike runs.
  for (const auto& site : flags.noBaseline ? std::vector<std::string>{} : sites) {
    auto address = pipeline::ParseSiteAddress(site);
    if (!address) continue;  // said, and counted as not audited, when the site's turn comes
    if (auto fits = pipeline::CheckExplicitBaseline(flags.baselineDir, address->domain,
                                                    flags.preset, flags.categories);
        !fits) {
      return Reject(fits.error().message);
    }
  }

  return RunAction(sites, flags);
}

}  // namespace kwa::cli
