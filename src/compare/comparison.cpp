#include "compare/comparison.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace kwa::compare {
namespace {

using nlohmann::json;

/// Two identical single runs of a page differ by up to this many performance points.
constexpr int64_t kSingleRunNoise = 5;
/// Runs per page from which the runs' own spread is the measure of noise.
constexpr int64_t kRunsForSpread = 3;

constexpr std::optional<int64_t> audit::CategoryScores::*kMembers[4] = {
    &audit::CategoryScores::Performance, &audit::CategoryScores::SEO,
    &audit::CategoryScores::Accessibility, &audit::CategoryScores::BestPractices};

/// The score of a page's run on one device; none when it was not measured there, or the page
/// ended at the login page (the login page's scores are not this page's).
std::optional<int64_t> currentScore(const audit::AuditResult& r, const audit::LighthouseRun* run,
                                    Category c) {
  if (run == nullptr || r.RedirectedToLogin || !run->Audited) return std::nullopt;
  switch (c) {
    case Category::Performance:
      return audit::ShownScore(run->Performance);
    case Category::SEO:
      return audit::ShownScore(run->SEO);
    case Category::Accessibility:
      return audit::ShownScore(run->Accessibility);
    case Category::BestPractices:
      break;
  }
  return audit::ShownScore(run->BestPractices);
}

/// Width of the spread of one category over a run's measurements now; none when not measured so.
std::optional<int64_t> currentSpread(const audit::LighthouseRun* run, Category c) {
  if (run == nullptr) return std::nullopt;
  auto range = audit::RangeOf(run->Runs, kMembers[static_cast<int>(c)]);
  if (!range) return std::nullopt;
  return range->Max - range->Min;
}

/// The devices compared: the run's, or where it does not say those its first page has.
std::vector<config::Device> devicesOf(const CurrentRun& current) {
  if (!current.Devices.empty()) return current.Devices;
  std::vector<config::Device> out;
  if (current.Pages != nullptr && !current.Pages->empty()) {
    for (const audit::LighthouseRun* run : current.Pages->front().LighthouseRuns()) {
      if (std::find(out.begin(), out.end(), run->Device) == out.end()) out.push_back(run->Device);
    }
  }
  if (out.empty()) out.push_back(config::Device::Mobile);
  return out;
}

/// The page's run on the run's device at `index`: the page's own run for the first device
/// (also one read from an older record that names no device), else the further run on it.
const audit::LighthouseRun* runAt(const audit::AuditResult& r,
                                  const std::vector<config::Device>& devices, size_t index) {
  if (index == 0) return &r.Lighthouse;
  for (const auto& other : r.OtherDevices) {
    if (other.Device == devices[index]) return &other;
  }
  return nullptr;
}

/// Items of `now` missing from `before` ("new") and of `before` missing from `now` ("fixed"),
/// each in its list's order and without repeats.
template <class T, class Key>
void newAndGone(const std::vector<T>& before, const std::vector<T>& now, Key key,
                std::vector<T>& added, std::vector<T>& gone) {
  std::set<std::string> had, has;
  for (const auto& b : before) had.insert(key(b));
  for (const auto& n : now) has.insert(key(n));
  std::set<std::string> seen;
  for (const auto& n : now) {
    if (!had.contains(key(n)) && seen.insert(key(n)).second) added.push_back(n);
  }
  seen.clear();
  for (const auto& b : before) {
    if (!has.contains(key(b)) && seen.insert(key(b)).second) gone.push_back(b);
  }
}

std::string self(const std::string& s) {
  return s;
}

/// The Lighthouse side of a page on one device: scores, lost scores and failing checks.
/// `before` is the baseline's run of the page on that device, `run` this run's; either may be
/// missing (not measured on it).
PageChange compareRun(const BaselineRun* before, const audit::AuditResult& now,
                      const audit::LighthouseRun* run, bool useSpreads) {
  PageChange p;
  p.URL = now.URL;
  if (before == nullptr) return p;
  for (Category c : kCategories) {
    const int i = static_cast<int>(c);
    auto after = currentScore(now, run, c);
    const auto& was = before->Scores.Score[i];
    if (was && !after) p.Lost.push_back(c);
    if (!after || !was) continue;
    std::optional<std::pair<int64_t, int64_t>> spreads;
    if (useSpreads) {
      auto nowSpread = currentSpread(run, c);
      const auto& thenSpread = before->Scores.Spread[i];
      if (nowSpread && thenSpread)
        spreads = std::pair{thenSpread->Max - thenSpread->Min, *nowSpread};
      else
        spreads = std::pair<int64_t, int64_t>{0, 0};  // measured once: no allowance
    }
    ScoreChange s{c, *was, *after, false};
    s.WithinNoise = s.Delta() != 0 && WithinNoise(c, s.Delta(), spreads);
    p.Scores.push_back(s);
  }
  if (!p.Lost.empty()) {
    p.LostWhy = UnscoredWhy(now, run);
    if (p.LostWhy.empty()) {
      // Lighthouse ran and left these categories without a score.
      for (Category c : p.Lost)
        p.LostWhy += (p.LostWhy.empty() ? "no " : ", ") + std::string(CategoryName(c));
      p.LostWhy += " score";
    }
  }
  if (before->Audited && run != nullptr && run->Audited && !now.RedirectedToLogin) {
    newAndGone(
        before->FailingChecks, run->FailingAudits, [](const audit::AuditRef& a) { return a.ID; },
        p.NewChecks, p.FixedChecks);
  }
  return p;
}

/// What axe and pa11y changed on a page: they run once a page, whatever the devices.
void comparePageTools(const BaselinePage& before, const audit::AuditResult& now, PageChange& p) {
  if (before.AxeRules && now.AxeRun.HasRun()) {
    std::vector<std::string> ids;
    for (const auto& v : now.AxeViolations) ids.push_back(v.ID);
    newAndGone(*before.AxeRules, ids, self, p.NewAxe, p.FixedAxe);
  }
  if (before.Pa11yCodes && now.Pa11yRun.HasRun()) {
    std::vector<std::string> codes;
    // The baseline's results.json lists the first issues only: the same cut on both sides, or
    // an issue past it that was there before would read as new.
    for (const auto& i : audit::ListedPa11yIssues(now)) codes.push_back(i.Code);
    newAndGone(*before.Pa11yCodes, codes, self, p.NewPa11y, p.FixedPa11y);
  }
}

/// Mean spread width of performance over the pages of a run, rounded; none without spreads.
std::optional<int64_t> meanSpread(const std::vector<int64_t>& widths) {
  if (widths.empty()) return std::nullopt;
  int64_t sum = 0;
  for (int64_t w : widths) sum += w;
  const auto n = static_cast<int64_t>(widths.size());
  return (sum + n / 2) / n;
}

}  // namespace

bool WithinNoise(Category c, int64_t delta, std::optional<std::pair<int64_t, int64_t>> spreads) {
  if (c != Category::Performance) return false;
  const int64_t size = std::llabs(delta);
  if (spreads) return size <= spreads->first && size <= spreads->second;
  return size < kSingleRunNoise;
}

json ScoreChangesJson(const std::vector<ScoreChange>& changes) {
  json out = json::object();
  for (const auto& s : changes) {
    out[CategoryKey(s.Cat)] = {{"before", s.Before},
                               {"after", s.After},
                               {"delta", s.Delta()},
                               {"withinNoise", s.WithinNoise}};
  }
  return out;
}

const char* CategoryKey(Category c) {
  static constexpr const char* kKeys[] = {"performance", "seo", "accessibility", "best-practices"};
  return kKeys[static_cast<int>(c)];
}

const char* CategoryName(Category c) {
  static constexpr const char* kNames[] = {"Performance", "SEO", "Accessibility", "Best Practices"};
  return kNames[static_cast<int>(c)];
}

std::string UnscoredWhy(const audit::AuditResult& r) {
  return UnscoredWhy(r, &r.Lighthouse);
}

std::string UnscoredWhy(const audit::AuditResult& r, const audit::LighthouseRun* run) {
  if (r.RedirectedToLogin) return "redirected to login";
  if (run == nullptr) return "not measured on this device";
  if (!run->Audited) return "the Lighthouse run failed";
  return "";
}

bool PageChange::LostScore(Category c) const {
  return std::find(Lost.begin(), Lost.end(), c) != Lost.end();
}

const ScoreChange* PageChange::Find(Category c) const {
  for (const auto& s : Scores) {
    if (s.Cat == c) return &s;
  }
  return nullptr;
}

bool PageChange::HasFindings() const {
  return !NewChecks.empty() || !FixedChecks.empty() || !NewAxe.empty() || !FixedAxe.empty() ||
         !NewPa11y.empty() || !FixedPa11y.empty();
}

const PageChange* DeviceChanges::FindPage(std::string_view url) const {
  for (const auto& p : Pages) {
    if (p.URL == url) return &p;
  }
  return nullptr;
}

std::vector<const DeviceChanges*> Comparison::Devices() const {
  std::vector<const DeviceChanges*> out{this};
  for (const auto& other : OtherDevices) out.push_back(&other);
  return out;
}

const DeviceChanges* Comparison::On(config::Device d) const {
  for (const DeviceChanges* device : Devices()) {
    if (device->Device == d) return device;
  }
  return nullptr;
}

bool Comparison::Empty() const {
  auto moved = [](const std::vector<ScoreChange>& v) {
    return std::any_of(v.begin(), v.end(), [](const ScoreChange& s) { return s.Delta() != 0; });
  };
  if (!NewPages.empty() || !GonePages.empty() || GradeBefore || BrokenBefore ||
      !NewAlerts.empty() || !FixedAlerts.empty()) {
    return false;
  }
  if (std::any_of(Flows.begin(), Flows.end(), [](const FlowChange& f) { return f.Shows(); })) {
    return false;
  }
  for (const DeviceChanges* device : Devices()) {
    if (device->NewDevice || moved(device->Averages) || !device->NoLongerMeasured.empty()) {
      return false;
    }
    if (std::any_of(device->Pages.begin(), device->Pages.end(),
                    [&](const PageChange& p) { return moved(p.Scores) || p.HasFindings(); })) {
      return false;
    }
  }
  return true;
}

std::string ShortDate(std::string_view iso) {
  if (iso.size() < 16 || iso[10] != 'T') return std::string(iso);
  std::string out(iso.substr(0, 16));
  out[10] = ' ';
  return out;
}

std::string DeltaText(int64_t delta) {
  if (delta > 0) return "▲ " + std::to_string(delta);
  if (delta < 0) return "▼ " + std::to_string(-delta);
  return "±0";
}

Comparison Compare(const Baseline& baseline, const CurrentRun& current) {
  Comparison out;
  out.BaselineFolder = baseline.Folder;
  out.BaselineFromHistory = baseline.FromHistory;
  out.BaselineDate = baseline.Date;
  if (baseline.ShardCount == 1 && !baseline.Interrupted) out.BaselineFindings = baseline.Findings;
  const bool useSpreads = baseline.Runs >= kRunsForSpread && current.Runs >= kRunsForSpread;

  const std::vector<config::Device> devices = devicesOf(current);
  std::vector<DeviceChanges*> changes{&out};
  out.OtherDevices.resize(devices.size() - 1);
  for (auto& other : out.OtherDevices) changes.push_back(&other);
  for (size_t k = 0; k < devices.size(); ++k) {
    changes[k]->Device = devices[k];
    changes[k]->NewDevice = !baseline.Measured(devices[k]);
  }

  std::unordered_map<std::string_view, const BaselinePage*> before;
  before.reserve(baseline.Pages.size());
  for (const auto& p : baseline.Pages) before.emplace(p.URL, &p);

  /// Per device what its averages are made of.
  struct Sums {
    std::vector<int64_t> WidthsNow, WidthsThen;
    // Per category the sums of the scores of the pages scored in both runs, then and now.
    int64_t Then[4] = {}, Now[4] = {}, Count[4] = {};
  };
  std::vector<Sums> sums(devices.size());

  std::unordered_map<std::string_view, bool> present;
  if (current.Pages != nullptr) {
    present.reserve(current.Pages->size());
    for (const auto& r : *current.Pages) {
      present.emplace(r.URL, true);
      auto it = before.find(r.URL);
      if (it == before.end()) out.NewPages.push_back(r.URL);
      for (size_t k = 0; k < devices.size(); ++k) {
        DeviceChanges& device = *changes[k];
        const audit::LighthouseRun* run = runAt(r, devices, k);
        if (useSpreads && !device.NewDevice) {
          if (auto w = currentSpread(run, Category::Performance)) sums[k].WidthsNow.push_back(*w);
        }
        if (it == before.end()) continue;
        // A device the baseline did not measure is compared with nothing, never with another
        // device's run of the page.
        const BaselineRun* then = device.NewDevice ? nullptr : it->second->On(devices[k]);
        PageChange page = compareRun(then, r, run, useSpreads);
        if (k == 0) comparePageTools(*it->second, r, page);
        for (const auto& s : page.Scores) {
          const int i = static_cast<int>(s.Cat);
          sums[k].Then[i] += s.Before;
          sums[k].Now[i] += s.After;
          ++sums[k].Count[i];
        }
        device.MeasuredInBoth += page.Scores.empty() ? 0 : 1;
        if (!page.Lost.empty()) device.NoLongerMeasured.push_back({page.URL, page.LostWhy});
        device.Pages.push_back(std::move(page));
      }
    }
  }
  if (current.Listed != nullptr) {
    for (const auto& url : *current.Listed) present.emplace(url, true);
  }
  for (const auto& p : baseline.Pages) {
    if (!present.contains(p.URL)) out.GonePages.push_back(p.URL);
    if (!useSpreads) continue;
    for (size_t k = 0; k < devices.size(); ++k) {
      if (changes[k]->NewDevice) continue;
      const BaselineRun* then = p.On(devices[k]);
      if (then == nullptr) continue;
      if (const auto& s = then->Scores.Spread[0]) sums[k].WidthsThen.push_back(s->Max - s->Min);
    }
  }

  for (size_t k = 0; k < devices.size(); ++k) {
    const Sums& sum = sums[k];
    std::optional<std::pair<int64_t, int64_t>> avgSpreads;
    if (useSpreads) {
      avgSpreads =
          std::pair{meanSpread(sum.WidthsThen).value_or(0), meanSpread(sum.WidthsNow).value_or(0)};
    }
    for (Category c : kCategories) {
      const int i = static_cast<int>(c);
      if (sum.Count[i] == 0) continue;
      const int64_t n = sum.Count[i];
      ScoreChange s{c, (sum.Then[i] + n / 2) / n, (sum.Now[i] + n / 2) / n, false};
      s.WithinNoise = s.Delta() != 0 && WithinNoise(c, s.Delta(), avgSpreads);
      changes[k]->Averages.push_back(s);
    }
  }

  if (current.Flows != nullptr) out.Flows = CompareFlows(baseline.Flows, *current.Flows, devices);

  if (current.Site != nullptr) {
    const auto& site = *current.Site;
    const std::string& grade = site.Observatory.Grade;
    if (baseline.ObservatoryGrade && site.Observatory.Error.empty() && !grade.empty() &&
        grade != audit::kNA && grade != *baseline.ObservatoryGrade) {
      out.GradeBefore = *baseline.ObservatoryGrade;
      out.GradeAfter = grade;
    }
    if (baseline.ZAPAlerts && site.ZAP.Error.empty()) {
      std::vector<AlertKey> now;
      for (const auto& a : site.ZAP.Alerts) now.push_back({a.Name, a.Risk});
      newAndGone(
          *baseline.ZAPAlerts, now, [](const AlertKey& k) { return k.Risk + '\n' + k.Name; },
          out.NewAlerts, out.FixedAlerts);
    }
    if (baseline.BrokenLinks && site.SiteOne.Error.empty() &&
        *baseline.BrokenLinks != site.SiteOne.BrokenLinks) {
      out.BrokenBefore = *baseline.BrokenLinks;
      out.BrokenAfter = site.SiteOne.BrokenLinks;
    }
  }
  return out;
}

namespace {

json strings(const std::vector<std::string>& v) {
  return json(v);
}

json refs(const std::vector<audit::AuditRef>& v) {
  json out = json::array();
  for (const auto& a : v) out.push_back({{"id", a.ID}, {"title", a.Title}});
  return out;
}

json unmeasuredJson(const std::vector<Unmeasured>& v) {
  json out = json::array();
  for (const auto& u : v) out.push_back({{"url", u.URL}, {"reason", u.Why}});
  return out;
}

json alerts(const std::vector<AlertKey>& v) {
  json out = json::array();
  for (const auto& a : v) out.push_back({{"name", a.Name}, {"risk", a.Risk}});
  return out;
}

/// A further device's part: its averages, pages and failing checks (axe and pa11y are on the
/// first device's pages).
json deviceJson(const DeviceChanges& d) {
  json pages = json::array();
  for (const auto& p : d.Pages) {
    pages.push_back(
        {{"url", p.URL},
         {"scores", ScoreChangesJson(p.Scores)},
         {"failingChecks", {{"new", refs(p.NewChecks)}, {"fixed", refs(p.FixedChecks)}}}});
  }
  return {{"device", config::DeviceName(d.Device)},
          {"newDevice", d.NewDevice},
          {"averages", ScoreChangesJson(d.Averages)},
          {"measuredInBoth", d.MeasuredInBoth},
          {"noLongerMeasured", unmeasuredJson(d.NoLongerMeasured)},
          {"pages", std::move(pages)}};
}

}  // namespace

json ComparisonJson(const Comparison& c) {
  json pages = json::array();
  for (const auto& p : c.Pages) {
    pages.push_back(
        {{"url", p.URL},
         {"scores", ScoreChangesJson(p.Scores)},
         {"failingChecks", {{"new", refs(p.NewChecks)}, {"fixed", refs(p.FixedChecks)}}},
         {"axe", {{"new", strings(p.NewAxe)}, {"fixed", strings(p.FixedAxe)}}},
         {"pa11y", {{"new", strings(p.NewPa11y)}, {"fixed", strings(p.FixedPa11y)}}}});
  }
  json others = json::array();
  for (const auto& d : c.OtherDevices) others.push_back(deviceJson(d));
  json site = {
      {"observatoryGrade",
       c.GradeBefore ? json{{"before", *c.GradeBefore}, {"after", *c.GradeAfter}} : json(nullptr)},
      {"zapAlerts", {{"new", alerts(c.NewAlerts)}, {"fixed", alerts(c.FixedAlerts)}}},
      {"brokenLinks", c.BrokenBefore ? json{{"before", *c.BrokenBefore}, {"after", *c.BrokenAfter}}
                                     : json(nullptr)},
  };
  nlohmann::json baseline = {{"folder", c.BaselineFolder}, {"date", c.BaselineDate}};
  if (!c.BaselineFromHistory.empty()) baseline["history"] = c.BaselineFromHistory;
  json out = {{"baseline", std::move(baseline)},
              {"device", config::DeviceName(c.Device)},
              {"newDevice", c.NewDevice},
              {"otherDevices", std::move(others)},
              {"averages", ScoreChangesJson(c.Averages)},
              {"measuredInBoth", c.MeasuredInBoth},
              {"newPages", strings(c.NewPages)},
              {"gonePages", strings(c.GonePages)},
              {"noLongerMeasured", unmeasuredJson(c.NoLongerMeasured)},
              {"pages", std::move(pages)},
              {"site", std::move(site)}};
  // Written when there is a flow to tell of: a comparison of runs without flows is as before.
  if (!c.Flows.empty()) out["flows"] = FlowChangesJson(c.Flows);
  return out;
}

}  // namespace kwa::compare
