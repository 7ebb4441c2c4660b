#include "history/listing.h"

#include <algorithm>
#include <span>

#include "config/config.h"

namespace kwa::history {
namespace {

constexpr const char* kShortNames[] = {"perf", "seo", "a11y", "bp"};
constexpr const char* kKeys[] = {"performance", "seo", "accessibility", "best-practices"};

/// A site's runs: a block of `runs`, and how many of them are shown (the rest only give the
/// change of the oldest shown).
struct SiteBlock {
  std::span<const RunSummary> Runs;
  size_t Shown = 0;
};

std::vector<SiteBlock> BySite(const std::vector<RunSummary>& runs, size_t last) {
  std::vector<SiteBlock> blocks;
  size_t start = 0;
  for (size_t i = 1; i <= runs.size(); ++i) {
    if (i < runs.size() && runs[i].Site == runs[start].Site) continue;
    std::span<const RunSummary> block(runs.data() + start, i - start);
    blocks.push_back({block, last == 0 ? block.size() : std::min(last, block.size())});
    start = i;
  }
  return blocks;
}

/// The device a run's averages stand for: the first of its --preset list.
std::string FirstDevice(const std::string& preset) {
  auto devices = config::ParseDevices(preset);
  return devices ? config::DeviceName(devices->front()) : preset;
}

/// The run a run's change is taken against: the next older one of its site whose averages are
/// of the same device (a desktop average is never the mobile one's before); none when the runs
/// listed hold none.
const RunSummary* Before(std::span<const RunSummary> runs, size_t i) {
  const std::string device = FirstDevice(runs[i].Preset);
  for (size_t j = i + 1; j < runs.size(); ++j) {
    if (FirstDevice(runs[j].Preset) == device) return &runs[j];
  }
  return nullptr;
}

/// "▲3", "▼2", "±0", or "" without a change.
std::string ChangeText(const std::optional<int64_t>& change) {
  if (!change) return "";
  if (*change > 0) return "▲" + std::to_string(*change);
  if (*change < 0) return "▼" + std::to_string(-*change);
  return "±0";
}

/// "2026-12-15 10:11" from the ISO date; the date as it is when it has another form.
std::string ShortDate(const std::string& iso) {
  if (iso.size() >= 16 && iso[10] == 'T') return iso.substr(0, 10) + " " + iso.substr(11, 5);
  return iso;
}

std::string NameOf(const RunSummary& run) {
  if (!run.Label.empty()) return run.Label;
  if (!run.Commit.empty()) return run.Commit.substr(0, 7);
  return run.Folder;
}

nlohmann::json OrNull(const std::string& s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

nlohmann::json ValuesJson(const report::CategoryValues& values) {
  nlohmann::json j = nlohmann::json::object();
  for (size_t c = 0; c < values.size(); ++c) {
    j[kKeys[c]] = values[c] ? nlohmann::json(*values[c]) : nlohmann::json(nullptr);
  }
  return j;
}

}  // namespace

report::CategoryValues ChangeOf(const RunSummary& now, const RunSummary& before) {
  report::CategoryValues change{};
  for (size_t c = 0; c < change.size(); ++c) {
    if (now.Averages[c] && before.Averages[c]) change[c] = *now.Averages[c] - *before.Averages[c];
  }
  return change;
}

std::string ListingText(const std::vector<RunSummary>& runs, size_t last) {
  if (runs.empty()) return "No runs in the history store.\n";
  std::string out;
  for (const auto& block : BySite(runs, last)) {
    if (!out.empty()) out += "\n";
    out += block.Runs.front().Site + "\n";
    for (size_t i = 0; i < block.Shown; ++i) {
      const RunSummary& run = block.Runs[i];
      const RunSummary* before = Before(block.Runs, i);
      const auto change = before != nullptr ? ChangeOf(run, *before) : report::CategoryValues{};
      std::string line = "  " + ShortDate(run.Date) + "  " + NameOf(run);
      // Mobile alone is the default and goes unsaid; any other list is named.
      if (run.Preset != "mobile") line += "  " + run.Preset;
      for (size_t c = 0; c < run.Averages.size(); ++c) {
        line += "  ";
        line += kShortNames[c];
        line += " ";
        line += run.Averages[c] ? std::to_string(*run.Averages[c]) : "–";
        if (auto delta = ChangeText(change[c]); !delta.empty()) line += " " + delta;
      }
      // A page the run set out to audit and could not is said: it was not measured.
      const int64_t planned = std::max(run.PagesPlanned, run.PagesAudited);
      line += "  " + std::to_string(run.PagesAudited) +
              (planned > run.PagesAudited ? " of " + std::to_string(planned) : "") +
              (planned == 1 ? " page" : " pages") + " audited";
      if (!run.Budget.empty()) line += "  budget " + run.Budget;
      if (run.Kind != RunKind::Run) line += "  " + std::string(RunKindName(run.Kind));
      if (run.Interrupted) line += "  interrupted";
      out += line + "\n";
    }
  }
  return out;
}

nlohmann::json ListingJson(const std::vector<RunSummary>& runs, size_t last,
                           const std::string& store) {
  nlohmann::json sites = nlohmann::json::array();
  for (const auto& block : BySite(runs, last)) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < block.Shown; ++i) {
      const RunSummary& run = block.Runs[i];
      const RunSummary* before = Before(block.Runs, i);
      list.push_back({
          {"id", run.Id},
          {"folder", run.Folder},
          {"date", run.Date},
          {"kind", std::string(RunKindName(run.Kind))},
          {"interrupted", run.Interrupted},
          {"preset", run.Preset},
          {"categories", run.Categories},
          {"runs", run.Runs},
          {"label", OrNull(run.Label)},
          {"commit", OrNull(run.Commit)},
          {"branch", OrNull(run.Branch)},
          {"lighthouseVersion", OrNull(run.LighthouseVersion)},
          {"pagesPlanned", run.PagesPlanned},
          {"pagesAudited", run.PagesAudited},
          {"budget", OrNull(run.Budget)},
          {"averages", ValuesJson(run.Averages)},
          {"change",
           before != nullptr ? ValuesJson(ChangeOf(run, *before)) : nlohmann::json(nullptr)},
      });
    }
    sites.push_back({{"site", block.Runs.front().Site}, {"runs", std::move(list)}});
  }
  return {{"schemaVersion", kListingSchemaVersion}, {"store", store}, {"sites", std::move(sites)}};
}

}  // namespace kwa::history
