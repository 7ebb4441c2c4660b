#include "pipeline/merge.h"

#include <filesystem>
#include <map>
#include <optional>

#include "audit/lighthouse.h"
#include "budget/check.h"
#include "budget/flow_limits.h"
#include "compare/baseline.h"
#include "config/config.h"
#include "journal/journal.h"
#include "pipeline/baseline_choice.h"
#include "pipeline/findings_step.h"
#include "pipeline/flow_pass.h"
#include "pipeline/rollup.h"
#include "pipeline/site.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "report/html.h"
#include "report/markdown.h"
#include "report/results_json.h"
#include "report/site_report.h"

namespace kwa::pipeline {
namespace {

namespace fs = std::filesystem;

/// The name a page's files get in the merged folder: its own, unless a page of another
/// shard took it first. Shards choose their names apart from each other, so two of them can
/// both have used "host_a" (for "/a" and "/a/", say); the later page then becomes
/// "host_a_2" instead of overwriting the other's reports.
std::string mergedStem(const std::string& safeName, audit::StemSet& taken) {
  if (safeName.empty()) return safeName;
  const std::string_view prefix = safeName.starts_with("error_") ? "error_" : "";
  return std::string(prefix) + audit::ReserveStem(safeName.substr(prefix.size()), taken);
}

/// The page's Lighthouse files, each device's, copied beside the merged reports that link to
/// them: `from` holds them under the stems of `page`, `to` gets them under those of the page
/// renamed `newName`.
void copyReportFiles(const std::string& from, const std::string& to, const audit::AuditResult& page,
                     const std::string& newName) {
  if (page.SafeName.empty()) return;
  audit::AuditResult renamed;
  renamed.SafeName = newName;
  renamed.OtherDevices = page.OtherDevices;
  for (const audit::LighthouseRun* run : page.LighthouseRuns()) {
    const std::string stem = audit::ReportStem(page, *run);
    const std::string newStem = audit::ReportStem(renamed, *run);
    for (const char* ext : {".report.html", ".report.json"}) {
      const fs::path src = fs::path(from) / (stem + ext);
      std::error_code ec;
      if (!fs::exists(src, ec)) continue;
      fs::copy_file(src, fs::path(to) / (newStem + ext), fs::copy_options::overwrite_existing, ec);
      if (ec) console::Warn("Could not copy " + src.string() + ": " + ec.message());
    }
  }
}

/// A flow's files, each device's, copied beside the merged reports that link to them: the
/// flow report and each measured step's report, under the names they had.
void copyFlowFiles(const std::string& from, const std::string& to, const audit::FlowResult& flow) {
  for (const audit::FlowRun& run : flow.Runs) {
    if (run.ReportStem.empty()) continue;
    std::vector<std::string> names = {run.ReportStem + ".flow.report.html",
                                      run.ReportStem + ".flow.report.json"};
    for (size_t n = 1; n <= run.Steps.size(); ++n) {
      names.push_back(run.ReportStem + ".step" + std::to_string(n) + ".report.html");
    }
    for (const auto& name : names) {
      const fs::path src = fs::path(from) / name;
      std::error_code ec;
      if (!fs::exists(src, ec)) continue;
      fs::copy_file(src, fs::path(to) / name, fs::copy_options::overwrite_existing, ec);
      if (ec) console::Warn("Could not copy " + src.string() + ": " + ec.message());
    }
  }
}

}  // namespace

Result<MergeEnd> MergeShards(const std::string& outDir, const std::vector<std::string>& dirs,
                             const MergeOptions& options) {
  if (dirs.empty()) return Fail("no shard folder given");
  std::vector<journal::Loaded> shards;
  for (const auto& dir : dirs) {
    auto loaded = journal::Load(dir);
    if (!loaded) return Fail(dir + " holds no readable page journal: " + loaded.error().Message);
    for (const auto& why : loaded->Unreadable) console::Warn("Not merged: " + why);
    shards.push_back(std::move(*loaded));
  }
  const journal::RunHeader& first = shards.front().Header;
  for (size_t i = 1; i < shards.size(); ++i) {
    const journal::RunHeader& h = shards[i].Header;
    if (h.BaseURL != first.BaseURL) {
      return Fail(dirs[i] + " is a run of " + h.BaseURL + ", " + dirs[0] + " one of " +
                  first.BaseURL + ": folders of different sites are not merged");
    }
    if (h.Pages != first.Pages) {
      return Fail(dirs[i] + " and " + dirs[0] +
                  " audited different page lists: only shards of one list are merged");
    }
    // One report states one setting for every page: pages measured otherwise cannot join it.
    auto differs = [&](const char* flag, const std::string& here, const std::string& there) {
      return Fail(dirs[i] + " was audited with " + flag + " " + here + ", " + dirs[0] + " with " +
                  there + ": only shards measured alike are merged");
    };
    // Devices are compared as lists: another order makes another device first, the one the
    // averages are of.
    auto devices = [](const std::string& preset) {
      return config::ParseDevices(preset).value_or(std::vector{config::Device::Mobile});
    };
    if (devices(h.Preset) != devices(first.Preset)) {
      return differs("--preset", h.Preset, first.Preset);
    }
    if (compare::CategorySet(h.Categories) != compare::CategorySet(first.Categories)) {
      return differs("--cats", h.Categories, first.Categories);
    }
    if (h.Runs != first.Runs) {
      return differs("--runs", std::to_string(h.Runs), std::to_string(first.Runs));
    }
  }

  if (auto fits =
          CheckExplicitBaseline(options.BaselineDir, first.Domain, first.Preset, first.Categories);
      !fits) {
    return std::unexpected(fits.error());
  }
  if (options.Budget) {
    config::Config measured;
    measured.Preset = first.Preset;
    if (auto fits =
            budget::CheckDevices(*options.Budget, config::DevicesOf(measured), first.Preset);
        !fits) {
      return std::unexpected(fits.error());
    }
    for (const auto& shard : shards) {
      if (shard.Header.ShardIndex != 1) continue;
      if (auto fits = budget::CheckFlows(*options.Budget, shard.Header.Flows); !fits) {
        return std::unexpected(fits.error());
      }
      break;
    }
  }

  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) return Fail("could not create " + outDir + ": " + ec.message());

  // The flows ran in the folder of shard 1 (or a whole run): the merged run has its flows.
  const journal::Loaded* flowsFrom = nullptr;
  size_t flowsDir = 0;
  for (size_t i = 0; i < shards.size() && flowsFrom == nullptr; ++i) {
    if (shards[i].Header.ShardIndex == 1) {
      flowsFrom = &shards[i];
      flowsDir = i;
    }
  }
  journal::RunHeader header = first;
  header.ShardIndex = header.ShardCount = 1;  // the merged folder stands for the whole list
  header.Flows = flowsFrom != nullptr ? flowsFrom->Header.Flows : first.Flows;
  if (auto w = journal::WriteHeader(outDir, header); !w) return Fail(w.error().Message);

  // Pages by position; a page two folders finished (a shard run twice) is taken from the
  // folder named first.
  std::map<size_t, std::pair<size_t, audit::AuditResult*>> pages;
  std::optional<audit::SiteAuditData> site;
  for (size_t s = 0; s < shards.size(); ++s) {
    for (auto& [position, page] : shards[s].Pages) pages.try_emplace(position, s, &page);
    // Only the folder that ran the site-wide checks holds their results: shard 1 of a split,
    // or a whole run.
    if (!site && shards[s].Site && shards[s].Header.ShardIndex == 1) site = shards[s].Site;
  }
  if (!site) {
    console::Warn("No folder holds finished site-wide checks (they run in shard 1)");
    site.emplace();
    site->Observatory.Error = site->ZAP.Error = site->SiteOne.Error =
        "not in the merged folders (shard 1 had not finished them)";
  } else if (auto w = journal::WriteSite(outDir, *site); !w) {
    console::Warn("Could not write the merged journal: " + w.error().Message);
  }

  MergeEnd end;
  end.Planned = header.Pages.size();
  report::SiteReport report;
  audit::StemSet taken;
  for (size_t position = 0; position < header.Pages.size(); ++position) {
    // An interrupt stops the copying: the reports cover the pages taken so far.
    if (platform::Interrupted()) {
      end.Interrupted = true;
      break;
    }
    auto it = pages.find(position);
    if (it == pages.end()) {
      end.Missing.push_back(header.Pages[position]);
      continue;
    }
    const auto& [shard, page] = it->second;
    const std::string stem = mergedStem(page->SafeName, taken);
    copyReportFiles(dirs[shard], outDir, *page, stem);
    page->SafeName = stem;
    // Pages of the other shards were audited without the Observatory's grade, which every
    // page of a whole run carries.
    page->ObservatoryGrade = site->Observatory.Grade;
    page->ObservatoryScore = site->Observatory.Score;
    if (auto w = journal::WritePage(outDir, position, *page); !w) {
      console::Warn("Could not write the merged journal: " + w.error().Message);
    }
    report.Pages.push_back(std::move(*page));
  }
  end.Pages = report.Pages.size();
  if (!header.Flows.empty() &&
      (flowsFrom == nullptr || flowsFrom->Flows.size() < header.Flows.size())) {
    console::Warn("Not every flow is in the merged folders (flows run in shard 1): " +
                  std::to_string(flowsFrom != nullptr ? flowsFrom->Flows.size() : 0) + " of " +
                  std::to_string(header.Flows.size()) + " finished");
  }
  std::map<size_t, audit::FlowResult> flows;
  if (flowsFrom != nullptr && !end.Interrupted) {
    for (const auto& [position, flow] : flowsFrom->Flows) {
      copyFlowFiles(dirs[flowsDir], outDir, flow);
      if (auto w = journal::WriteFlow(outDir, position, flow); !w) {
        console::Warn("Could not write the merged journal: " + w.error().Message);
      }
      flows.emplace(position, flow);
    }
  }
  // A flow no folder finished shows as not run, and a budget's limits on it as not measured.
  report.Flows = FlowsForReports(header.Flows, std::move(flows));
  for (const auto& url : end.Missing) console::Warn("Missing from every folder: " + url);

  report.Cfg.BaseURL = header.BaseURL;
  report.Cfg.Domain = header.Domain;
  report.Cfg.Categories = header.Categories;
  report.Cfg.Preset = header.Preset;
  report.Cfg.Runs = header.Runs;
  report.Cfg.LHVersion =
      audit::ReportedVersion(report.Pages, [&header] { return header.LHVersion; });
  report.Cfg.Timestamp = header.Timestamp;
  report.Cfg.AuditDate = header.AuditDate;
  report.Cfg.AuditDateISO = header.AuditDateISO;
  report.Cfg.ChromeBin = config::FindChrome();
  report.Cfg.LogoBase64 = config::LogoDataURI(options.LogoPath);
  report.Cfg.ReportDir = platform::AbsolutePath(outDir);  // opened by file address when printed
  report.Site = std::move(*site);
  report.Method = header.Method;
  report.PlannedPages = header.Pages.size();
  report.LeftOut = header.LeftOut;
  report.Selection = header.Selection;
  report.ListedPages = header.Pages;
  // Reports over part of the list say so, as those of an interrupted run do.
  end.Interrupted = end.Interrupted || platform::Interrupted();
  report.Interrupted = !end.Missing.empty() || end.Interrupted;
  FillAverages(report);
  HistoryChoice historyChoice = options.History;
  if (historyChoice.Address.empty()) historyChoice.Address = DefaultHistoryAddress(dirs.front());
  if (historyChoice.Label.empty()) historyChoice.Label = header.Label;  // the shards' own
  SiteHistory history = SiteHistory::Open(historyChoice, report.Cfg.ReportDir);
  report.Changes =
      CompareWithBaseline(report, {options.BaselineDir, options.NoBaseline, history.Store()});
  report.NoComparableBaseline = !options.NoBaseline && !report.Changes;
  // Grouped again over every shard's pages: a problem on pages of two shards is one group.
  GatherFindings(report, options.Waivers ? &*options.Waivers : nullptr, Today());
  if (options.Budget) {
    // The merged folder holds the whole site, its site-wide checks included: every limit.
    report.Budget = budget::Check(
        *options.Budget, report.Pages, report.Site, report.Changes ? &*report.Changes : nullptr,
        true, &report.Findings, true, config::DevicesOf(report.Cfg), report.Flows);
  }
  history.ReadTrend(report);
  std::string results = RollUp(report);
  if (platform::Interrupted() && !report.Interrupted) {
    // Stopped while the PDF was printed: the reports written before say so too, since the PDF
    // lacks what the others show.
    report.Interrupted = end.Interrupted = true;
    if (auto rewritten = report::GenerateResultsJSON(report)) results = std::move(*rewritten);
    (void)report::GenerateMarkdown(report);
    (void)report::GenerateHTML(report);
  }
  history.Record(report, history::RunKind::Merged, results);
  if (report.Budget) end.BudgetFailed = ReportBudget(*report.Budget);
  return end;
}

}  // namespace kwa::pipeline
