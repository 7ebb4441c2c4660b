#include "pipeline/baseline_choice.h"

#include <algorithm>
#include <filesystem>

#include "compare/baseline.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kwa::pipeline {
namespace {

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out.empty() ? "none" : out;
}

std::optional<compare::Comparison> announce(const compare::Baseline& b,
                                            const report::SiteReport& report) {
  console::Info("Baseline    : " + b.Folder + " (" + compare::ShortDate(b.Date) + ")" +
                (b.FromHistory.empty() ? "" : " from the history in " + b.FromHistory));
  compare::Comparison c = compare::Compare(b, CurrentOf(report));
  // A run stopped early whose whole list is not known did not get to the rest of its pages:
  // they are not gone.
  if (report.Interrupted && report.ListedPages.empty()) c.GonePages.clear();
  return c;
}

/// True when `b` may stand for an earlier run of `report`; otherwise the first time (the
/// newest run passed over) `newestWhy` gets the folder and the reason.
bool comparable(const compare::Baseline& b, const report::SiteReport& report,
                std::string& newestWhy) {
  const std::string why = Incomparable(b, report);
  if (why.empty()) return true;
  if (newestWhy.empty()) newestWhy = b.Folder + " " + why;
  return false;
}

/// The newest comparable run among the store's earlier runs of the site.
std::optional<compare::Baseline> fromHistory(history::Store& store,
                                             const report::SiteReport& report,
                                             std::string& newestWhy) {
  const std::string folder = std::filesystem::path(report.Cfg.ReportDir).filename().string();
  auto stored = store.EarlierRuns(report.Cfg.Domain, report.Cfg.AuditDateISO, folder);
  if (!stored) {
    console::Warn("Baseline from the history not read: " + stored.error().Message);
    return std::nullopt;
  }
  for (const auto& run : *stored) {
    // A run whose results.json could not be written, or whose stored bytes cannot be read
    // back, offers no baseline; the next one may.
    auto text = store.ResultsOf(run.Id);
    if (!text || text->empty()) continue;
    auto b = compare::ParseBaseline(*text, run.Folder);
    if (!b) {
      console::Warn("Baseline ignored: " + run.Folder + " in the history " + store.Shown() + ": " +
                    b.error().Message);
      continue;
    }
    b->FromHistory = store.Shown();
    if (comparable(*b, report, newestWhy)) return std::move(*b);
  }
  return std::nullopt;
}

}  // namespace

compare::CurrentRun CurrentOf(const report::SiteReport& report) {
  compare::CurrentRun now;
  now.Pages = &report.Pages;
  // A shard that left the site-wide checks to shard 1 has none to compare.
  now.Site = report.ShardIndex == 1 ? &report.Site : nullptr;
  // Flows run in shard 1 only: another shard has none to compare, nor any gone.
  now.Flows = report.ShardIndex == 1 ? &report.Flows : nullptr;
  now.Runs = report.Cfg.Runs;
  now.Devices = config::DevicesOf(report.Cfg);
  if (!report.ListedPages.empty()) now.Listed = &report.ListedPages;
  return now;
}

std::string Mismatch(const compare::Baseline& b, std::string_view domain, std::string_view preset,
                     std::string_view categories) {
  if (b.Domain != domain) {
    return "is a run of " + (b.Domain.empty() ? std::string("an unnamed site") : b.Domain) +
           ", not " + std::string(domain);
  }
  // Runs that share a device are compared on the devices they share; a device one of them did
  // not measure is new, or not measured, never compared with the other device.
  const auto devices = config::ParseDevices(preset);
  const bool shared = devices && std::any_of(devices->begin(), devices->end(),
                                             [&](config::Device d) { return b.Measured(d); });
  if (!shared) {
    return "was measured with --preset " + (b.Preset.empty() ? std::string("(none)") : b.Preset) +
           ", this run with " + std::string(preset);
  }
  const auto then = compare::CategorySet(b.Categories), now = compare::CategorySet(categories);
  if (then != now) {
    return "audited the categories " + joined(then) + ", this run " + joined(now);
  }
  return "";
}

std::string Incomparable(const compare::Baseline& b, const report::SiteReport& report) {
  if (auto m = Mismatch(b, report.Cfg.Domain, report.Cfg.Preset, report.Cfg.Categories);
      !m.empty()) {
    return m;
  }
  if (b.ShardCount != 1) {
    return "audited shard " + std::to_string(b.ShardIndex) + " of " + std::to_string(b.ShardCount) +
           " only";
  }
  if (b.Interrupted) return "was interrupted";
  if (!report.Selection)
    return "cannot be matched: this run's journal does not say how it chose its pages";
  if (!b.Selection) return "does not say how it chose its pages";
  if (auto d = report.Selection->Difference(*b.Selection); !d.empty()) {
    return "chose its pages otherwise: " + d;
  }
  return "";
}

Status CheckExplicitBaseline(const std::string& dir, std::string_view domain,
                             std::string_view preset, std::string_view categories) {
  if (dir.empty()) return {};
  auto b = compare::ReadBaseline(dir);
  if (!b) return {};  // named in a warning when the run compares
  if (auto m = Mismatch(*b, domain, preset, categories); !m.empty()) {
    return Fail("--baseline " + dir + " " + m +
                ": only runs of the same site and categories that share a device are "
                "compared");
  }
  return {};
}

std::optional<compare::Comparison> CompareWithBaseline(const report::SiteReport& report,
                                                       const BaselineChoice& choice) {
  if (choice.Off) return std::nullopt;
  if (!choice.Dir.empty()) {
    auto b = compare::ReadBaseline(choice.Dir);
    if (!b) {
      console::Warn("Baseline ignored: " + b.error().Message);
      return std::nullopt;
    }
    return announce(*b, report);
  }
  // The report folder is <root>/<domain>_<timestamp>; its earlier siblings are the candidates.
  const std::string root = std::filesystem::path(report.Cfg.ReportDir).parent_path().string();
  std::string newestWhy;
  for (const auto& dir : compare::EarlierRuns(root, report.Cfg.Domain, report.Cfg.Timestamp)) {
    // A run that was stopped before its reports, or that only listed pages, has no results:
    // it is passed over without a word. One whose results cannot be read is named.
    if (!platform::Exists(platform::JoinPath({dir, "results.json"}))) continue;
    auto b = compare::ReadBaseline(dir);
    if (!b) {
      console::Warn("Baseline ignored: " + b.error().Message);
      continue;
    }
    if (comparable(*b, report, newestWhy)) return announce(*b, report);
  }
  // A CI job starts from a clean folder: the store remembers the runs whose folders are gone.
  if (choice.History != nullptr) {
    if (auto b = fromHistory(*choice.History, report, newestWhy)) return announce(*b, report);
  }
  if (!newestWhy.empty()) {
    console::Info("Baseline    : no earlier comparable run (the newest, " + newestWhy + ")");
  }
  return std::nullopt;
}

}  // namespace kwa::pipeline
