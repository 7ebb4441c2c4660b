#include "pipeline/site.h"

#include <unistd.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include "audit/lighthouse.h"
#include "budget/check.h"
#include "budget/flow_limits.h"
#include "compare/baseline.h"
#include "discovery/fetch.h"
#include "journal/journal.h"
#include "journal/run_journal.h"
#include "pipeline/audit_pass.h"
#include "pipeline/baseline_choice.h"
#include "pipeline/discovery_chain.h"
#include "pipeline/findings_step.h"
#include "pipeline/flow_pass.h"
#include "pipeline/history_step.h"
#include "pipeline/pages_list.h"
#include "pipeline/rollup.h"
#include "pipeline/session_scope.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "report/pdf.h"

namespace kwa::pipeline {
namespace {

std::string range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return "";
  return std::string(r.first, r.afterLast);
}

std::string localTime(const std::tm& tm, const char* format) {
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

std::string ISODate(const std::tm& local) {
  std::string text = localTime(local, "%Y-%m-%dT%H:%M:%S%z");  // offset as +hhmm
  if (text.size() >= 5) text.insert(text.size() - 2, ":");     // ISO 8601 extended: +hh:mm
  return text;
}

bool ReportBudget(const budget::Outcome& outcome) {
  for (size_t rule : outcome.UnmatchedRules) {
    console::Warn("Budget rule " + std::to_string(rule) + " matched no page: it checked nothing");
  }
  const int64_t errors = outcome.Errors(), warnings = outcome.Warnings();
  const std::string counts = std::to_string(errors) + " error(s), " + std::to_string(warnings) +
                             " warning(s) in " + std::to_string(outcome.Assertions.size()) +
                             " assertion(s)";
  const std::string see = " — see summary.md and junit.xml";
  if (outcome.NotAudited) {
    console::Err("Budget failed: the site was not audited (" + *outcome.NotAudited + ")");
  } else if (errors > 0) {
    console::Err("Budget failed: " + counts + see);
  } else if (!outcome.Clean()) {
    std::string notes;
    auto note = [&notes](const std::string& n) { notes += (notes.empty() ? "" : ", ") + n; };
    if (warnings > 0) note(std::to_string(warnings) + " warning(s)");
    if (!outcome.UnmatchedRules.empty()) {
      note(std::to_string(outcome.UnmatchedRules.size()) + " rule(s) matched no page");
    }
    if (int64_t allowed = outcome.AllowedMissing(); allowed > 0) {
      note(std::to_string(allowed) + " limit(s) not measured (allowMissing)");
    }
    if (outcome.SiteLimitsElsewhere) note("site limits left to shard 1 and the merge");
    console::Warn("Budget without errors, but not every limit was measured and met: " + notes +
                  " (" + counts + ")" + see);
  } else {
    console::Ok("Budget passed: all " + std::to_string(outcome.Assertions.size()) +
                " assertion(s) held");
  }
  return !outcome.Passed();
}

namespace {

/// The pause between two measurements of the site: after each page, between its devices, and
/// before each flow.
constexpr std::chrono::seconds kMeasurementPause{2};

std::string workingDirectory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

/// What the site-wide checks show in a shard that leaves them to shard 1.
audit::SiteAuditData leftToFirstShard(const Shard& shard) {
  const std::string why = "run in shard 1 of " + std::to_string(shard.Count);
  audit::SiteAuditData site;
  site.Observatory.Error = site.ZAP.Error = site.SiteOne.Error = why;
  return site;
}

/// Where this run is recorded: `label` is the journal's, which a resumed run keeps.
HistoryChoice historyOf(const RunFlags& flags, const std::string& label) {
  return {flags.NoHistory, flags.HistoryURL, flags.HistoryKeep, label};
}

/// The audit pass over this run's slice of the page list, then the reports. `done` holds
/// what a resumed journal had finished (empty for a new run).
Result<SiteEnd> auditSite(config::Config cfg, const journal::RunHeader& header,
                          journal::Loaded done, RunFlags& flags) {
  const Shard shard{header.ShardIndex, header.ShardCount};
  const Slice slice = SliceOf(header.Pages.size(), shard);
  DiscoveryOutcome pages;
  pages.Method = header.Method;
  pages.Metrics = header.Metrics;
  pages.URLs.assign(header.Pages.begin() + static_cast<std::ptrdiff_t>(slice.Begin),
                    header.Pages.begin() + static_cast<std::ptrdiff_t>(slice.End));
  if (!shard.Whole()) {
    console::Info(ShardLine(shard, slice, header.Pages.size()));
  }
  // A resumed run whose pages were all finished before has nothing of its own to audit.
  size_t finishedBefore = 0;
  for (const auto& entry : done.Pages) {
    finishedBefore += entry.first >= slice.Begin && entry.first < slice.End ? 1 : 0;
  }
  const bool nothingLeft = !pages.URLs.empty() && finishedBefore == pages.URLs.size();
  std::map<size_t, audit::AuditResult> finished;
  for (auto& [position, page] : done.Pages) {
    if (position >= slice.Begin && position < slice.End) {
      finished.emplace(position - slice.Begin, std::move(page));
    }
  }
  std::optional<audit::SiteAuditData> site = std::move(done.Site);
  if (shard.Index != 1) site = leftToFirstShard(shard);
  journal::RunJournal journal(cfg.ReportDir, slice.Begin, std::move(finished), std::move(site));
  BindSiteSession(cfg, flags.Session, pages.URLs);

  // Each page's Lighthouse report is printed in the pause after the page; the browser kept for
  // the prints ends with this function, on every way out.
  report::PageReportPDFs pagePDFs(cfg);
  AuditPass pass = RunAuditPass(cfg, pages, flags.SkipTools, kMeasurementPause, &journal,
                                [&pagePDFs](const audit::AuditResult& r) { pagePDFs.Print(r); });
  // The site's user flows run after its pages, in the first shard only: one journey needs no
  // splitting, and a merge takes them from there.
  std::vector<audit::FlowResult> flows =
      shard.Index == 1 ? RunFlowPass(cfg, header.Flows, std::move(done.Flows), kMeasurementPause)
                       : std::vector<audit::FlowResult>{};
  report::SiteReport report;
  report.Cfg = cfg;
  report.PlannedPages = pages.URLs.size();
  report.Pages = std::move(pass.Results);
  report.Flows = std::move(flows);
  // Read from the reports rather than asked of the program up front, which would start
  // Lighthouse once more before the first page; asked only when no page's report tells.
  report.Cfg.LHVersion = audit::ReportedVersion(report.Pages, [&header] {
    return header.LHVersion.empty() ? config::GetLighthouseVersion() : header.LHVersion;
  });
  report.Site = std::move(pass.SiteData);
  report.Method = pages.Method;
  report.LeftOut = header.LeftOut;
  // Set when the interrupt came before the reports: pages, or a background scan, were cut
  // short. One that comes while they are written leaves them whole.
  report.Interrupted = platform::Interrupted();
  if (report.Interrupted) {
    console::Info("Writing the reports for the " + std::to_string(report.Pages.size()) + " of " +
                  std::to_string(report.PlannedPages) + " pages finished before the interrupt...");
    console::Info("Continue this run later with: --resume " + cfg.ReportDir);
  }
  report.ShardIndex = shard.Index;
  report.ShardCount = shard.Count;
  report.Selection = header.Selection;
  report.ListedPages = header.Pages;
  FillAverages(report);
  SiteHistory history = SiteHistory::Open(historyOf(flags, header.Label), cfg.ReportDir);
  report.Changes =
      CompareWithBaseline(report, {flags.BaselineDir, flags.NoBaseline, history.Store()});
  report.NoComparableBaseline = !flags.NoBaseline && !report.Changes;
  GatherFindings(report, flags.Waivers ? &*flags.Waivers : nullptr, Today());

  SiteEnd end;
  // A page that ended at the login page was not measured either: a run whose session has
  // expired on every page audited nothing of the site. A page measured on any device counts.
  auto measured = [](const audit::AuditResult& r) {
    const auto runs = r.LighthouseRuns();
    return std::any_of(runs.begin(), runs.end(),
                       [](const audit::LighthouseRun* run) { return run->Audited; });
  };
  const auto atLogin = static_cast<size_t>(std::count_if(
      report.Pages.begin(), report.Pages.end(),
      [&](const audit::AuditResult& r) { return measured(r) && r.RedirectedToLogin; }));
  const bool anyAudited =
      std::any_of(report.Pages.begin(), report.Pages.end(),
                  [&](const audit::AuditResult& r) { return measured(r) && !r.RedirectedToLogin; });
  if (!report.Interrupted && !pages.URLs.empty() && !nothingLeft && !anyAudited) {
    const std::string n = std::to_string(pages.URLs.size());
    end.NotAudited =
        atLogin == 0
            ? "Lighthouse could audit none of its " + n + " page(s): is the site reachable?"
        : atLogin == report.Pages.size()
            ? "each of its " + n +
                  " page(s) ended at the login page: is the session missing or "
                  "expired?"
            : "none of its " + n + " page(s) was measured (" + std::to_string(atLogin) +
                  " ended at the login page, the others Lighthouse could not audit)";
    console::Err("Site not audited: " + cfg.BaseURL + ": " + *end.NotAudited);
  }
  if (flags.Budget) {
    report.Budget = budget::Check(
        *flags.Budget, report.Pages, report.Site, report.Changes ? &*report.Changes : nullptr,
        shard.Index == 1, &report.Findings, shard.Whole(), config::DevicesOf(cfg), report.Flows);
    report.Budget->NotAudited = end.NotAudited;
  }
  history.ReadTrend(report);
  const std::string results = RollUp(report, &pagePDFs);
  history.Record(report, KindOf(report, !flags.ResumeDir.empty()), results);
  if (report.Budget) {
    end.BudgetFailed = ReportBudget(*report.Budget);
    end.JunitWritten = true;
  }
  return end;
}

}  // namespace

Result<SiteAddress> ParseSiteAddress(const std::string& address) {
  SiteAddress site;
  site.BaseURL = address;
  while (!site.BaseURL.empty() && site.BaseURL.back() == '/') site.BaseURL.pop_back();

  UriUriA uri;
  const char* error_pos = nullptr;
  const char* first = site.BaseURL.c_str();
  bool parsed =
      uriParseSingleUriExA(&uri, first, first + site.BaseURL.size(), &error_pos) == URI_SUCCESS;
  std::string host;
  if (parsed) {
    host = range(uri.hostText);
    if (uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) {
      host = "[" + host + "]";
    }
    std::string port = range(uri.portText);
    if (!host.empty() && !port.empty()) host += ":" + port;
    uriFreeUriMembersA(&uri);
  }
  if (host.empty()) {
    return Fail("invalid URL. Provide a valid URL like https://example.com");
  }
  site.Domain = host.starts_with("www.") ? host.substr(4) : host;
  return site;
}

config::Config ConfigFromFlags(const RunFlags& flags) {
  config::Config cfg;
  cfg.MaxURLs = flags.MaxURLs;
  cfg.Categories = flags.Categories;
  cfg.Preset = flags.Preset;
  cfg.Runs = flags.Runs;
  cfg.ChromeBin = config::FindChrome();
  cfg.InfoMode = flags.InfoMode;
  cfg.ObservatoryURL = flags.ObservatoryURL;
  cfg.ZAPImage = flags.ZAPImage;
  cfg.SiteOneImage = flags.SiteOneImage;
  cfg.LogoBase64 = config::LogoDataURI(flags.LogoPath);
  cfg.LoginURL = flags.LoginURL;
  return cfg;
}

Result<SiteEnd> ProcessSite(const std::string& address, RunFlags& flags) {
  auto site = ParseSiteAddress(address);
  if (!site) return std::unexpected(site.error());

  config::Config cfg = ConfigFromFlags(flags);
  cfg.BaseURL = site->BaseURL;
  cfg.Domain = site->Domain;
  // One reading of the clock for every form of the date, so they can never disagree.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  cfg.Timestamp = localTime(local, "%Y%m%d_%H%M%S");
  cfg.AuditDate = localTime(local, "%Y-%m-%d %H:%M");
  cfg.AuditDateISO = ISODate(local);

  // Shards started in the same second on one machine (GNU parallel, say) each get a folder.
  const std::string folderTime =
      flags.Shard.Whole() ? cfg.Timestamp
                          : cfg.Timestamp + "_shard-" + std::to_string(flags.Shard.Index) + "-of-" +
                                std::to_string(flags.Shard.Count);
  auto dir = config::SetupDirs(workingDirectory(), cfg.Domain, folderTime);
  if (!dir) return Fail("could not create report dir: " + dir.error().Message);
  cfg.ReportDir = *dir;

  console::Info("Site        : " + cfg.BaseURL);
  // Every discovery request to the site's hosts carries the session from here on.
  BeginSiteSession(cfg, flags.Session);
  if (!cfg.Session.empty()) {
    // Names only: the values stay out of every line, -i included.
    console::Info("Session     : " + cfg.Session.Masked());
  }
  console::Info("Output      : " + cfg.ReportDir + "\n");

  DiscoveryOutcome pages;
  if (flags.PagesList) {
    pages = *flags.PagesList;
    if (flags.Shard.Whole()) {
      discovery::PageGate gate(flags.Filter, flags.Robots, cfg.InfoMode);
      FilterPagesList(pages, gate);
    } else if (!flags.Filter.KeepsEverything() || flags.Robots) {
      console::Warn(kShardTakesListAsItIs);
    }
    if (cfg.MaxURLs > 0 && pages.URLs.size() > static_cast<size_t>(cfg.MaxURLs)) {
      pages.URLs.resize(static_cast<size_t>(cfg.MaxURLs));
    }
    console::Ok("Pages from the list: " + std::to_string(pages.URLs.size()));
  } else {
    discovery::PageGate gate(flags.Filter, flags.Robots, cfg.InfoMode);
    pages = RunDiscoveryChain(cfg, flags.CrawlerArg, gate);
  }
  if (platform::Interrupted()) {
    // The pages found so far are not the site's pages: nothing to audit or list. The report
    // folder made for this run goes again when nothing was written into it.
    console::Warn("Interrupted during discovery: no page was audited, no report written.");
    ::rmdir(cfg.ReportDir.c_str());
    return SiteEnd{};
  }
  if (flags.DiscoverOnly) {
    WritePagesList(cfg, pages);
    return SiteEnd{};
  }
  if (pages.URLs.empty()) {
    console::Warn("Every page found was left out (" + pages.LeftOut.Text() +
                  "): nothing to audit, no report written.");
    ::rmdir(cfg.ReportDir.c_str());
    SiteEnd end;
    end.NotAudited = "every page found was left out (" + pages.LeftOut.Text() + ")";
    return end;
  }

  journal::RunHeader header;
  header.BaseURL = cfg.BaseURL;
  header.Domain = cfg.Domain;
  header.Method = pages.Method;
  header.Pages = pages.URLs;
  header.Metrics = pages.Metrics;
  header.LeftOut = pages.LeftOut;
  header.ShardIndex = flags.Shard.Index;
  header.ShardCount = flags.Shard.Count;
  header.Categories = cfg.Categories;
  header.Preset = cfg.Preset;
  header.Runs = cfg.Runs;
  header.Selection = discovery::PageSelection{
      flags.PagesList ? "list" : "discovery", flags.Filter.IncludePatterns(),
      flags.Filter.ExcludePatterns(), flags.Robots, std::max<int64_t>(flags.MaxURLs, 0)};
  header.Timestamp = cfg.Timestamp;
  header.AuditDate = cfg.AuditDate;
  header.AuditDateISO = cfg.AuditDateISO;
  header.Label = flags.Label;
  header.Flows = FlowsOfSite(flags.Flows, cfg.Domain);
  if (auto w = journal::WriteHeader(cfg.ReportDir, header); !w) {
    console::Warn("Could not write the page journal (this run cannot be resumed): " +
                  w.error().Message);
  }
  return auditSite(cfg, header, {}, flags);
}

Result<SiteEnd> ResumeSite(RunFlags& flags) {
  auto loaded = journal::Load(flags.ResumeDir);
  if (!loaded) return Fail("cannot resume: " + loaded.error().Message);
  for (const auto& why : loaded->Unreadable) {
    console::Warn("Journal file not readable, its page is audited again: " + why);
  }
  const journal::RunHeader& h = loaded->Header;
  // A setting written on this command line that differs from the journal's would be
  // ignored: refused instead, so nobody believes the rest was measured their way.
  auto differs = [&flags](const char* name, bool same, const std::string& journal) -> Status {
    if (!flags.Given.contains(name) || same) return {};
    return Fail("--" + std::string(name) + " differs from the run being resumed (" + journal +
                " in " + flags.ResumeDir +
                "/journal/run.json): leave it out, the journal's setting holds");
  };
  // Devices are compared as lists: "mobile,desktop" is another run than "desktop,mobile",
  // whose first device, the one its averages are of, differs.
  auto devices = [](const std::string& preset) {
    return config::ParseDevices(preset).value_or(std::vector{config::Device::Mobile});
  };
  for (const Status& s :
       {differs("preset", devices(flags.Preset) == devices(h.Preset), "--preset " + h.Preset),
        differs("runs", flags.Runs == h.Runs, "--runs " + std::to_string(h.Runs)),
        differs("cats",
                compare::CategorySet(flags.Categories) == compare::CategorySet(h.Categories),
                "--cats " + h.Categories)}) {
    if (!s) return std::unexpected(s.error());
  }
  if (auto fits = CheckExplicitBaseline(flags.BaselineDir, h.Domain, h.Preset, h.Categories);
      !fits) {
    return std::unexpected(fits.error());
  }
  // The journal's devices are the run's: a budget rule naming another is refused before any
  // page is measured, as on a new run.
  if (flags.Budget) {
    config::Config measured;
    measured.Preset = h.Preset;
    if (auto fits = budget::CheckDevices(*flags.Budget, config::DevicesOf(measured), h.Preset);
        !fits) {
      return std::unexpected(fits.error());
    }
    // The journal's flows are the run's, as its devices are.
    if (auto fits = budget::CheckFlows(*flags.Budget, h.Flows); !fits) {
      return std::unexpected(fits.error());
    }
  }
  config::Config cfg = ConfigFromFlags(flags);
  cfg.BaseURL = h.BaseURL;
  cfg.Domain = h.Domain;
  // The settings the finished pages were measured with hold for the rest, whatever this
  // command line says, so one report never mixes two kinds of measurement.
  cfg.Categories = h.Categories;
  cfg.Preset = h.Preset;
  cfg.Runs = h.Runs;
  cfg.Timestamp = h.Timestamp;
  cfg.AuditDate = h.AuditDate;
  cfg.AuditDateISO = h.AuditDateISO;
  // From the root, as a new run's folder is: the PDF printer opens its pages by file address,
  // and earlier runs are looked for beside it.
  cfg.ReportDir = platform::AbsolutePath(flags.ResumeDir);
  console::Info("Site        : " + cfg.BaseURL);
  BeginSiteSession(cfg, flags.Session);
  if (!cfg.Session.empty()) console::Info("Session     : " + cfg.Session.Masked());
  console::Info("Resuming    : " + cfg.ReportDir + " (" + std::to_string(loaded->Pages.size()) +
                " of " + std::to_string(h.Pages.size()) + " pages finished)\n");
  journal::RunHeader header = loaded->Header;
  if (flags.Given.contains("label")) header.Label = flags.Label;
  return auditSite(cfg, header, std::move(*loaded), flags);
}

}  // namespace kwa::pipeline
