#include "compare/baseline.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "audit/json_fields.h"
#include "platform/files.h"
#include "platform/json_depth.h"
#include "platform/text.h"

namespace kwa::compare {
namespace {

using audit::json::Json;

constexpr const char* kKeys[4] = {"performance", "seo", "accessibility", "best-practices"};

/// A whole score from 0 to 100, or none for null, a text or anything out of range.
std::optional<int64_t> scoreAt(const Json* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!(d >= 0 && d <= 100)) return std::nullopt;
  return audit::json::Truncate(d);
}

/// The texts of `key` in each object of the array at `list` (entries of other kinds skipped).
std::vector<std::string> texts(const Json* list, const char* key) {
  std::vector<std::string> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    std::string t = audit::json::Text(item, key);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

/// The list of a per-page tool when its state says it ran; none otherwise.
std::optional<std::vector<std::string>> toolList(const Json& page, const char* tool,
                                                 const char* list, const char* key) {
  const Json* t = audit::json::Path(page, {tool});
  if (t == nullptr || !t->is_object() || audit::json::Text(*t, "state") != "ran") {
    return std::nullopt;
  }
  return texts(audit::json::Path(*t, {list}), key);
}

/// A device's Lighthouse members of a page, or of one entry of its otherDevices: the same
/// names in both places.
BaselineRun readRun(const Json& from, config::Device device, bool redirectedToLogin) {
  BaselineRun run;
  run.Device = device;
  // A page that ended at the login page was scored as the login page: not this page's scores.
  if (redirectedToLogin) return run;
  for (int i = 0; i < 4; ++i) {
    run.Scores.Score[i] = scoreAt(audit::json::Path(from, {"scores", kKeys[i]}));
    const Json* range = audit::json::Path(from, {"spread", kKeys[i]});
    if (range != nullptr && range->is_object()) {
      auto lo = scoreAt(audit::json::Path(*range, {"min"}));
      auto hi = scoreAt(audit::json::Path(*range, {"max"}));
      if (lo && hi && *lo <= *hi) run.Scores.Spread[i] = Range{*lo, *hi};
    }
  }
  const Json* audited = audit::json::Path(from, {"audited"});
  run.Audited = audited != nullptr && audited->is_boolean() && audited->get<bool>();
  if (const Json* checks = audit::json::Path(from, {"failingChecks"});
      checks != nullptr && checks->is_array()) {
    for (const auto& c : *checks) {
      if (!c.is_object()) continue;
      audit::AuditRef ref{audit::json::Text(c, "id"), audit::json::Text(c, "title")};
      if (!ref.ID.empty()) run.FailingChecks.push_back(std::move(ref));
    }
  }
  return run;
}

/// A page of a file whose devices are `devices` (its own members are the first's). An entry of
/// otherDevices is taken only for a further device of the run, once: one naming a device the
/// run did not measure, or the first device again, would be another device's values.
BaselinePage readPage(const Json& page, const std::vector<config::Device>& devices) {
  const Json* login = audit::json::Path(page, {"redirectedToLogin"});
  const bool toLogin = login != nullptr && login->is_boolean() && login->get<bool>();
  BaselinePage p;
  static_cast<BaselineRun&>(p) =
      readRun(page, devices.empty() ? config::Device::Mobile : devices.front(), toLogin);
  p.URL = audit::json::Text(page, "url");
  p.AxeRules = toolList(page, "axe", "violations", "id");
  p.Pa11yCodes = toolList(page, "pa11y", "issues", "code");
  const Json* others = audit::json::Path(page, {"otherDevices"});
  if (others == nullptr || !others->is_array() || devices.size() < 2) return p;
  for (const auto& entry : *others) {
    if (!entry.is_object()) continue;
    auto device = config::DeviceNamed(audit::json::Text(entry, "device"));
    if (!device || *device == devices.front() ||
        std::find(devices.begin(), devices.end(), *device) == devices.end() || p.On(*device)) {
      continue;
    }
    p.OtherDevices.push_back(readRun(entry, *device, toLogin));
  }
  return p;
}

/// The devices of a file: site.devices from version 3 on (when it is a usable list), else the
/// device its preset names; none when neither names a device this program knows.
std::vector<config::Device> readDevices(const Json* site, int64_t schema,
                                        const std::string& preset) {
  if (schema >= 3 && site != nullptr) {
    if (const Json* list = audit::json::Path(*site, {"devices"});
        list != nullptr && list->is_array()) {
      std::string joined;
      for (const auto& d : *list) {
        if (!d.is_string()) return {};
        joined += (joined.empty() ? "" : ",") + d.get<std::string>();
      }
      if (auto devices = config::ParseDevices(joined)) return *devices;
      return {};
    }
  }
  if (auto devices = config::ParseDevices(preset)) return *devices;
  return {};
}

/// The four averages of an object with the categories' keys.
void readAverages(const Json* from, std::optional<int64_t> (&out)[4]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = from == nullptr ? std::nullopt : scoreAt(audit::json::Path(*from, {kKeys[i]}));
  }
}

/// The texts of a list (entries of other kinds and empty texts skipped).
std::vector<std::string> textList(const Json* list) {
  std::vector<std::string> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (item.is_string() && !item.get_ref<const std::string&>().empty()) {
      out.push_back(item.get<std::string>());
    }
  }
  return out;
}

/// A group as the `findings` member names it; none without a fingerprint, which is what a
/// group is known by from run to run. A category or severity of no known name keeps the
/// record's default: the group is still matched by its fingerprint.
std::optional<findings::BaselineGroup> readGroup(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  findings::BaselineGroup g;
  g.Fingerprint = audit::json::Text(entry, "fingerprint");
  if (g.Fingerprint.empty()) return std::nullopt;
  g.Key = audit::json::Text(entry, "key");
  g.Title = audit::json::Text(entry, "title");
  if (auto area = findings::AreaFromKey(audit::json::Text(entry, "category"))) g.Category = *area;
  if (auto level = findings::SeverityFromName(audit::json::Text(entry, "severity"))) {
    g.Level = *level;
  }
  for (const auto& key : textList(audit::json::Path(entry, {"tools"}))) {
    auto tool = findings::ToolFromKey(key);
    if (tool && std::find(g.Tools.begin(), g.Tools.end(), *tool) == g.Tools.end()) {
      g.Tools.push_back(*tool);
    }
  }
  g.Pages = textList(audit::json::Path(entry, {"pages"}));
  // Written from version 3 on; an older file's groups name none, and their status then rests on
  // the devices of this run alone.
  for (const auto& name : textList(audit::json::Path(entry, {"devices"}))) {
    auto d = config::DeviceNamed(name);
    if (d && std::find(g.Devices.begin(), g.Devices.end(), *d) == g.Devices.end()) {
      g.Devices.push_back(*d);
    }
  }
  return g;
}

/// The groups of the `findings` member: the run's own and its gone groups of unknown status
/// (see Baseline::Findings). None when the member, or its list of groups, is missing or of
/// another kind: such a file kept no findings to decide a status on.
std::optional<std::vector<findings::BaselineGroup>> readFindings(const Json& doc) {
  const Json* found = audit::json::Path(doc, {"findings"});
  if (found == nullptr || !found->is_object()) return std::nullopt;
  const Json* groups = audit::json::Path(*found, {"groups"});
  if (groups == nullptr || !groups->is_array()) return std::nullopt;
  std::vector<findings::BaselineGroup> out;
  out.reserve(groups->size());
  std::set<std::string> seen;
  for (const auto& entry : *groups) {
    if (auto g = readGroup(entry); g && seen.insert(g->Fingerprint).second) {
      out.push_back(std::move(*g));
    }
  }
  if (const Json* gone = audit::json::Path(*found, {"gone"}); gone != nullptr && gone->is_array()) {
    for (const auto& entry : *gone) {
      if (!entry.is_object() || audit::json::Text(entry, "status") != "unknown") continue;
      if (auto g = readGroup(entry); g && seen.insert(g->Fingerprint).second) {
        out.push_back(std::move(*g));
      }
    }
  }
  return out;
}

/// "version 2", or "versions 1 to 2".
std::string readableVersions() {
  if (kOldestBaselineSchemaVersion == kBaselineSchemaVersion) {
    return "version " + std::to_string(kBaselineSchemaVersion);
  }
  return "versions " + std::to_string(kOldestBaselineSchemaVersion) + " to " +
         std::to_string(kBaselineSchemaVersion);
}

}  // namespace

const BaselineRun* BaselinePage::On(config::Device d) const {
  if (Device == d) return this;
  for (const auto& other : OtherDevices) {
    if (other.Device == d) return &other;
  }
  return nullptr;
}

bool Baseline::Measured(config::Device d) const {
  return std::find(Devices.begin(), Devices.end(), d) != Devices.end();
}

std::vector<std::string> CategorySet(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    std::string_view name = platform::Trim(item, " \t");
    if (!name.empty()) out.emplace_back(name);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> CategorySet(std::string_view commaList) {
  std::vector<std::string> parts;
  for (std::string_view part : platform::Split(commaList, ',')) parts.emplace_back(part);
  return CategorySet(parts);
}

Result<Baseline> ParseBaseline(std::string_view text, std::string folder) {
  if (platform::JsonNestsDeeperThan(text)) return Fail(platform::JsonTooDeepMessage());
  auto doc = audit::json::Parse(text);
  if (!doc || !doc->is_object()) return Fail("not a JSON object");
  const Json* version = audit::json::Path(*doc, {"schemaVersion"});
  if (version == nullptr || !version->is_number_integer()) return Fail("no schemaVersion");
  const int64_t schema = version->get<int64_t>();
  if (schema < kOldestBaselineSchemaVersion || schema > kBaselineSchemaVersion) {
    return Fail("schema version " + version->dump() + ", this program reads " + readableVersions());
  }
  const Json* pages = audit::json::Path(*doc, {"pages"});
  if (pages == nullptr || !pages->is_array()) return Fail("no pages list");

  Baseline b;
  b.Folder = std::move(folder);
  const Json* site = audit::json::Path(*doc, {"site"});
  if (site != nullptr && !site->is_object()) site = nullptr;
  if (site != nullptr) {
    b.Date = audit::json::Text(*site, "date");
    b.Runs = audit::json::WholeOrDigits(audit::json::Path(*site, {"runs"})).value_or(1);
    b.Domain = audit::json::Text(*site, "domain");
    b.Preset = audit::json::Text(*site, "preset");
    if (const Json* cats = audit::json::Path(*site, {"categories"}); cats && cats->is_array()) {
      for (const auto& c : *cats) {
        if (c.is_string()) b.Categories.push_back(c.get<std::string>());
      }
    }
    b.ShardIndex =
        audit::json::WholeOrDigits(audit::json::Path(*site, {"shard", "index"})).value_or(1);
    b.ShardCount =
        audit::json::WholeOrDigits(audit::json::Path(*site, {"shard", "count"})).value_or(1);
    const Json* interrupted = audit::json::Path(*site, {"interrupted"});
    b.Interrupted = interrupted != nullptr && interrupted->is_boolean() && interrupted->get<bool>();
    if (const Json* sel = audit::json::Path(*site, {"pageSelection"}); sel != nullptr) {
      b.Selection = discovery::PageSelectionFrom(*sel);
    }
  }
  b.Devices = readDevices(site, schema, b.Preset);
  readAverages(audit::json::Path(*doc, {"averages"}), b.Averages);
  if (!b.Devices.empty()) {
    BaselineAverages first{b.Devices.front(), {}};
    std::copy(std::begin(b.Averages), std::end(b.Averages), std::begin(first.Values));
    b.DeviceAverages.push_back(first);
  }
  // The first device's are `averages`; deviceAverages repeats them, and holds the others'.
  if (const Json* list = audit::json::Path(*doc, {"deviceAverages"});
      schema >= 3 && b.Devices.size() > 1 && list != nullptr && list->is_array()) {
    for (const auto& entry : *list) {
      if (!entry.is_object()) continue;
      auto device = config::DeviceNamed(audit::json::Text(entry, "device"));
      if (!device || !b.Measured(*device)) continue;
      const bool seen = std::any_of(b.DeviceAverages.begin(), b.DeviceAverages.end(),
                                    [&](const BaselineAverages& a) { return a.Device == *device; });
      if (seen) continue;
      BaselineAverages avg{*device, {}};
      readAverages(&entry, avg.Values);
      b.DeviceAverages.push_back(avg);
    }
  }
  b.Pages.reserve(pages->size());
  for (const auto& page : *pages) {
    if (!page.is_object()) continue;
    BaselinePage p = readPage(page, b.Devices);
    if (!p.URL.empty()) b.Pages.push_back(std::move(p));
  }

  if (const Json* obs = audit::json::Path(*doc, {"security", "observatory"});
      obs != nullptr && obs->is_object()) {
    std::string grade = audit::json::Text(*obs, "grade");
    if (!grade.empty()) b.ObservatoryGrade = std::move(grade);
  }
  if (const Json* zap = audit::json::Path(*doc, {"security", "zap"});
      zap != nullptr && zap->is_object() && audit::json::Text(*zap, "state") == "ran") {
    std::vector<AlertKey> alerts;
    if (const Json* list = audit::json::Path(*zap, {"alerts"});
        list != nullptr && list->is_array()) {
      for (const auto& a : *list) {
        if (!a.is_object()) continue;
        alerts.push_back({audit::json::Text(a, "name"), audit::json::Text(a, "risk")});
      }
    }
    b.ZAPAlerts = std::move(alerts);
  }
  if (const Json* so = audit::json::Path(*doc, {"security", "siteone"});
      so != nullptr && so->is_object() && audit::json::Text(*so, "state") == "ran") {
    b.BrokenLinks = audit::json::WholeOrDigits(audit::json::Path(*so, {"brokenLinks"}));
  }
  // Version 1 had no findings: a member of that name there is not ours to read.
  if (schema >= 2) b.Findings = readFindings(*doc);
  // Flows were first kept in version 3 files; an older file has none.
  if (schema >= 3) b.Flows = ReadBaselineFlows(*doc, b.Devices);
  return b;
}

Result<Baseline> ReadBaseline(const std::string& dir) {
  std::string trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string file = platform::JoinPath({trimmed, "results.json"});
  auto text = platform::ReadFile(file);
  if (!text) return Fail(file + ": " + text.error().Message);
  auto b = ParseBaseline(*text, std::filesystem::path(trimmed).filename().string());
  if (!b) return Fail(file + ": " + b.error().Message);
  return b;
}

std::vector<std::string> EarlierRuns(const std::string& reportsRoot, std::string_view domain,
                                     std::string_view timestamp) {
  const std::string prefix = std::string(domain) + "_";
  // A folder name ends in the run's start time, "YYYYMMDD_HHMMSS", which sorts as it reads.
  auto isStamp = [](std::string_view s) {
    if (s.size() != 15 || s[8] != '_') return false;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i != 8 && (s[i] < '0' || s[i] > '9')) return false;
    }
    return true;
  };
  std::vector<std::pair<std::string, std::string>> found;  // stamp, path
  std::error_code ec;
  for (std::filesystem::directory_iterator it(reportsRoot, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string stamp = name.substr(prefix.size());
    if (!isStamp(stamp) || stamp >= timestamp) continue;
    std::error_code dirEc;
    if (!it->is_directory(dirEc)) continue;
    found.emplace_back(std::move(stamp), it->path().string());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace kwa::compare
