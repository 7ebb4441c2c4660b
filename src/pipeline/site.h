#pragma once
/// One site from its address to its reports: setup, discovery, audit pass, roll-up.

#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "audit/flow.h"
#include "budget/budget.h"
#include "budget/outcome.h"
#include "config/config.h"
#include "discovery/url_filter.h"
#include "findings/waivers.h"
#include "pipeline/discovery_chain.h"
#include "pipeline/shard.h"
#include "platform/error.h"

namespace kwa::pipeline {

/// The run-wide values bound to the command-line flags. Each member's initial value is the
/// flag's default: `--help`, the manual page and the completion scripts show these, so a
/// default is changed here and nowhere else. Only `CrawlerArg` changes during a run (a failed
/// chosen discovery method sets it to "auto").
struct RunFlags {
  int64_t MaxURLs = 0;
  std::string Categories = "performance,seo,accessibility,best-practices";
  std::string LogoPath = "logo.webp";
  std::string CrawlerArg = "auto";
  bool InfoMode = false;
  std::string SkipTools;
  bool DiscoverOnly = false;
  std::string ObservatoryURL = "https://observatory-api.mdn.mozilla.net";
  std::string ZAPImage = "zaproxy/zap-stable";
  std::string SiteOneImage = "siteone-crawler:latest";
  std::string Preset = "mobile";
  int64_t Runs = 1;
  /// The budget every site is checked against (--budget), loaded once before the first site.
  std::optional<budget::Budget> Budget;
  /// The accepted problems (--waivers), loaded once before the first site.
  std::optional<findings::Waivers> Waivers;
  /// The --include and --exclude expressions, compiled once before the first site.
  discovery::UrlFilter Filter;
  /// --robots: discovery honours each origin's robots.txt.
  bool Robots = false;
  /// --pages: the page list read from a pages.tsv, audited instead of discovering.
  std::optional<DiscoveryOutcome> PagesList;
  /// --shard: the slice of the page list this run audits.
  ::kwa::pipeline::Shard Shard;
  /// --resume: the report folder of the run to continue; the run's site comes from it.
  std::string ResumeDir;
  /// The earlier run's report folder to compare with (--baseline); empty: the newest earlier
  /// run of the same site.
  std::string BaselineDir;
  bool NoBaseline = false;  ///< --no-baseline: no comparison at all
  /// The session every request to the audited sites carries (checked at start); each site
  /// keeps the cookies of its own domain.
  config::Session Session;
  std::string LoginURL;  ///< --login-url, "" for the default rule
  /// --history: the store runs are recorded in; "" for history.sqlite beside the report folders.
  std::string HistoryURL;
  bool NoHistory = false;   ///< --no-history: record nothing, read no trend
  int64_t HistoryKeep = 0;  ///< --history-keep: newest runs kept per site and preset; 0: all
  std::string Label;        ///< --label: names the run in the history and its trends
  /// --flow: the recordings, read and checked before the first site; each site runs those
  /// whose first navigation is on its host.
  std::vector<audit::FlowRecording> Flows;
  /// The flags written on the command line, by name without dashes ("preset", "runs",
  /// "cats", "max", ...): a resumed run refuses one that would change what its journal says.
  std::set<std::string> Given;
};

/// The configuration of one site's run as the flags make it: every setting the command line
/// decides (the caps, the categories, the Lighthouse preset and runs, the tools' addresses and
/// images, the logo, the login rule) and the browser found on this machine. The site's address,
/// dates and report folder are the caller's to fill; a resumed run then puts back the settings
/// its journal holds.
config::Config ConfigFromFlags(const RunFlags& flags);

/// How a site that could be set up ended, as far as the exit status cares.
struct SiteEnd {
  /// An error-level limit of the budget failed on this site.
  bool BudgetFailed = false;
  /// Why the site was not audited: every page left out, or none of them measured (Lighthouse
  /// could audit none, the site unreachable, say, or each ended at the login page). None when a
  /// page was audited, and when auditing nothing was the point (--discover-only, a resumed run with
  /// nothing left, an empty shard, an interrupt).
  std::optional<std::string> NotAudited;
  /// The site has a report folder holding its junit.xml (with --budget).
  bool JunitWritten = false;
};

/// The console lines on a budget's outcome: one [WARN] per rule that matched no page, then
/// the verdict, "Budget passed" only when every limit was measured and met. True when the
/// budget failed (an error-level limit, or a site not audited).
bool ReportBudget(const budget::Outcome& outcome);

/// The identity of a site: the address without trailing "/" and its host without "www.".
struct SiteAddress {
  std::string BaseURL;
  std::string Domain;
};

/// ISO 8601 with the UTC offset ("2026-12-15T09:49:20+01:00") of a local time.
std::string ISODate(const std::tm& local);

/// Fails with the invalid-address message when the address has no host.
Result<SiteAddress> ParseSiteAddress(const std::string& address);

/// Runs one site. Fails only when the site cannot be set up; every later failure is
/// absorbed and shown as a warning line. After an interrupt it stops early: during discovery
/// without reports, later with the reports of the pages finished, marked as interrupted.
Result<SiteEnd> ProcessSite(const std::string& address, RunFlags& flags);

/// Continues the run whose report folder is flags.resumeDir: its page list, shard and
/// settings are kept, its finished pages are not audited again, the site-wide checks run
/// when they had not finished, and the reports are written over all pages. Fails when the
/// folder holds no readable journal.
Result<SiteEnd> ResumeSite(RunFlags& flags);

}  // namespace kwa::pipeline
