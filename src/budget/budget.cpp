#include "budget/budget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "findings/findings.h"
#include "platform/files.h"
#include "platform/settings_json.h"
#include "platform/text.h"

namespace kwa::budget {
namespace {

using Json = nlohmann::json;

std::string keyList(std::span<const char* const> keys) {
  std::string list;
  for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
  return list;
}

/// What a limit's value must be.
enum class Kind {
  Score,  ///< a number from 0 to 100
  Size,   ///< a number of 0 or more
  Count,  ///< a whole number of 0 or more
};

Result<double> limitValue(const Json& v, Kind kind, const std::string& at) {
  const bool number = v.is_number();
  const double d = number ? v.get<double>() : 0;
  switch (kind) {
    case Kind::Score:
      if (number && d >= 0 && d <= 100) return d;
      return Fail(at + ": must be a number from 0 to 100, got " + platform::ShownJsonValue(v));
    case Kind::Size:
      if (number && d >= 0) return d;
      return Fail(at + ": must be a number of 0 or more, got " + platform::ShownJsonValue(v));
    case Kind::Count:
      if (number && d >= 0 && std::floor(d) == d) return d;
      return Fail(at + ": must be a whole number of 0 or more, got " + platform::ShownJsonValue(v));
  }
  return Fail(at + ": unknown kind of limit");
}

/// An object of limits such as "minScore": {"performance": 90}, appended to `out` in the
/// order of `keys`. `known` says which keys there are when listing them all would not help.
Status readGroup(const Json& group, std::string_view name, std::span<const char* const> keys,
                 Kind kind, const std::string& rule, std::vector<Limit>& out,
                 std::string_view known = {}) {
  const std::string at = rule + ", " + std::string(name);
  if (!group.is_object())
    return Fail(at + ": must be an object, got " + platform::JsonKindName(group));
  for (const auto& [key, value] : group.items()) {
    bool isKey = false;
    for (const char* k : keys) isKey = isKey || key == k;
    if (!isKey) {
      return Fail(at + ": unknown key " + platform::ShownJsonValue(Json(key)) +
                  " (known: " + (known.empty() ? keyList(keys) : std::string(known)) + ")");
    }
  }
  for (const char* k : keys) {
    auto it = group.find(k);
    if (it == group.end()) continue;
    const std::string key = std::string(name) + "." + k;
    auto v = limitValue(*it, kind, rule + ", " + key);
    if (!v) return std::unexpected(v.error());
    // Other tools write scores as fractions (0.9 for 90); here 0.9 would be 0.9 points of 100
    // and pass every page that has a score at all. Such a limit is surely a fraction.
    if (name == "minScore" && *v > 0 && *v < 1) {
      char points[32];
      std::snprintf(points, sizeof points, "%g", *v * 100);
      return Fail(rule + ", " + key + ": scores are from 0 to 100 here, got " +
                  platform::ShownJsonValue(*it) + " (a fraction? write " + points + " for " +
                  platform::ShownJsonValue(*it) + ")");
    }
    out.push_back({key, *v});
  }
  return {};
}

constexpr const char* kRuleKeys[] = {"match",
                                     "level",
                                     "allowMissing",
                                     "device",
                                     "flow",
                                     "step",
                                     "minScore",
                                     "maxMetric",
                                     "maxAxe",
                                     "maxPa11yErrors",
                                     "minObservatoryGrade",
                                     "maxZapAlerts",
                                     "maxBrokenLinks",
                                     "maxScoreDrop",
                                     "maxFindings",
                                     "maxNewFindings"};

/// The keys of a page rule that mean nothing on a flow: a flow is no page address (match), is
/// checked by Lighthouse alone (axe, pa11y), has no site checks, no finding groups and no
/// baseline to drop from.
constexpr const char* kNotForFlows[] = {
    "match",        "maxAxe",         "maxPa11yErrors", "maxScoreDrop",  "minObservatoryGrade",
    "maxZapAlerts", "maxBrokenLinks", "maxFindings",    "maxNewFindings"};

/// Reads "flow" and "step" into `r`, and refuses what a flow rule cannot hold. Nothing is read
/// for a page rule other than the refusal of a "step" without its flow.
Status readFlow(const Json& j, const std::string& at, Rule& r) {
  auto f = j.find("flow");
  auto s = j.find("step");
  if (f == j.end()) {
    if (s != j.end()) {
      return Fail(at + ", step: names a measured step of a flow; name the flow too (\"flow\")");
    }
    return {};
  }
  if (!f->is_string() || f->get<std::string>().empty()) {
    return Fail(at + ", flow: must be a flow's file name or its recording's title, got " +
                platform::ShownJsonValue(*f));
  }
  r.Flow = f->get<std::string>();
  for (const char* key : kNotForFlows) {
    if (j.contains(key)) {
      return Fail(at + ", " + key +
                  ": not a limit on a flow (a flow rule takes minScore and maxMetric)");
    }
  }
  if (s != j.end()) {
    const double d = s->is_number() ? s->get<double>() : 0;
    if (!s->is_number() || d < 1 || std::floor(d) != d || d > 1e9) {
      return Fail(at + ", step: must be a measured step's number, a whole number from 1, got " +
                  platform::ShownJsonValue(*s));
    }
    r.Step = static_cast<size_t>(d);
  }
  return {};
}

/// The keys of a findings limit in words: the 35 of them listed would hide the pattern.
std::string findingKeysText() {
  std::string text = "total";
  for (findings::Severity s : findings::kSeverities)
    text += ", " + std::string(findings::SeverityName(s));
  for (findings::Area a : findings::kAreas) text += ", " + std::string(findings::AreaKey(a));
  return text + ", or an area and a severity joined by a dot, such as accessibility.serious";
}

Result<Rule> parseRule(const Json& j, size_t number) {
  const std::string at = "rule " + std::to_string(number);
  if (!j.is_object()) return Fail(at + ": must be an object, got " + platform::JsonKindName(j));
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* k : kRuleKeys) known = known || key == k;
    if (!known) {
      return Fail(at + ": unknown key " + platform::ShownJsonValue(Json(key)) +
                  " (known: " + keyList(kRuleKeys) + ")");
    }
  }

  Rule r;
  r.Number = number;
  if (auto m = j.find("match"); m != j.end()) {
    if (!m->is_string())
      return Fail(at + ", match: must be a text, got " + platform::JsonKindName(*m));
    r.Match = m->get<std::string>();
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<RE2>(r.Match, options);
    if (!re->ok()) {
      return Fail(
          at + ", match: not a valid regular expression: " + platform::PrintableText(re->error()));
    }
    r.Pattern = std::move(re);
  }
  if (auto l = j.find("level"); l != j.end()) {
    if (*l == "error") {
      r.Severity = Level::Error;
    } else if (*l == "warn") {
      r.Severity = Level::Warn;
    } else {
      return Fail(at + ", level: must be \"error\" or \"warn\", got " +
                  platform::ShownJsonValue(*l));
    }
  }
  if (auto a = j.find("allowMissing"); a != j.end()) {
    if (!a->is_boolean())
      return Fail(at + ", allowMissing: must be true or false, got " +
                  platform::ShownJsonValue(*a));
    r.AllowMissing = a->get<bool>();
  }

  if (auto d = j.find("device"); d != j.end()) {
    auto device = d->is_string() ? config::DeviceNamed(d->get<std::string>()) : std::nullopt;
    if (!device) {
      return Fail(at + ", device: must be \"mobile\" or \"desktop\", got " +
                  platform::ShownJsonValue(*d));
    }
    r.Device = *device;
  }
  if (auto f = readFlow(j, at, r); !f) return std::unexpected(f.error());
  const bool flow = r.Flow.has_value();
  if (auto m = j.find("maxMetric"); !flow && m != j.end() && m->is_object() && m->contains("inp")) {
    return Fail(at +
                ", maxMetric.inp: interaction to next paint is measured over a flow's "
                "interactions only: name the flow (\"flow\")");
  }

  struct GroupLimit {
    const char* Name;
    std::span<const char* const> Keys;
    Kind LimitKind;
    std::vector<Limit>& Out;
  };
  const GroupLimit groups[] = {
      {"minScore", kScoreKeys, Kind::Score, flow ? r.FlowLimits : r.PageLimits},
      {"maxMetric", flow ? std::span<const char* const>(kFlowMetricKeys) : kMetricKeys, Kind::Size,
       flow ? r.FlowLimits : r.PageLimits},
      {"maxAxe", kAxeKeys, Kind::Count, r.PageLimits},
      {"maxScoreDrop", kScoreKeys, Kind::Score, r.PageLimits},
      {"maxZapAlerts", kZapRiskKeys, Kind::Count, r.SiteLimits},
  };
  for (const auto& g : groups) {
    if (auto it = j.find(g.Name); it != j.end()) {
      if (auto s = readGroup(*it, g.Name, g.Keys, g.LimitKind, at, g.Out); !s) {
        return std::unexpected(s.error());
      }
    }
  }
  for (const char* name : {"maxFindings", "maxNewFindings"}) {
    if (auto it = j.find(name); it != j.end()) {
      if (auto s = readGroup(*it, name, FindingKeys(), Kind::Count, at, r.FindingLimits,
                             findingKeysText());
          !s) {
        return std::unexpected(s.error());
      }
    }
  }
  struct SingleLimit {
    const char* Name;
    std::vector<Limit>& Out;
  };
  for (const SingleLimit& s :
       {SingleLimit{"maxPa11yErrors", r.PageLimits}, SingleLimit{"maxBrokenLinks", r.SiteLimits}}) {
    if (auto it = j.find(s.Name); it != j.end()) {
      auto v = limitValue(*it, Kind::Count, at + ", " + s.Name);
      if (!v) return std::unexpected(v.error());
      s.Out.push_back({s.Name, *v});
    }
  }
  if (auto g = j.find("minObservatoryGrade"); g != j.end()) {
    auto rank = g->is_string() ? GradeRank(g->get<std::string>()) : std::nullopt;
    if (!rank) {
      return Fail(at + ", minObservatoryGrade: must be one of the grades " +
                  keyList(kObservatoryGrades) + ", got " + platform::ShownJsonValue(*g));
    }
    r.MinObservatoryGrade = kObservatoryGrades[*rank];
  }

  // A rule without a limit checks nothing; it is most likely a slip (limits written at the top
  // level, or under a misspelt group that was refused above), so it is not silently accepted.
  if (r.PageLimits.empty() && r.FlowLimits.empty() && !r.HasSiteLimits()) {
    return Fail(at + ": sets no limit");
  }
  return r;
}

}  // namespace

std::span<const char* const> FindingKeys() {
  // Built once from the records' own names, so a new area or severity is a new key at once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"total"};
    for (findings::Severity s : findings::kSeverities) n.emplace_back(findings::SeverityName(s));
    for (findings::Area a : findings::kAreas) n.emplace_back(findings::AreaKey(a));
    for (findings::Area a : findings::kAreas) {
      for (findings::Severity s : findings::kSeverities) {
        n.push_back(std::string(findings::AreaKey(a)) + "." + findings::SeverityName(s));
      }
    }
    return n;
  }();
  static const std::vector<const char*> keys = [] {
    std::vector<const char*> k;
    for (const auto& n : names) k.push_back(n.c_str());
    return k;
  }();
  return keys;
}

const char* LevelName(Level level) {
  return level == Level::Warn ? "warn" : "error";
}

std::optional<size_t> GradeRank(std::string_view grade) {
  const std::string upper = platform::AsciiUpper(grade);
  for (size_t i = 0; i < std::size(kObservatoryGrades); ++i) {
    if (upper == kObservatoryGrades[i]) return i;
  }
  return std::nullopt;
}

bool Rule::Matches(std::string_view url) const {
  return Pattern == nullptr || RE2::PartialMatch(url, *Pattern);
}

Result<Budget> ParseBudget(std::string_view text, const std::string& file) {
  const std::string prefix = "budget " + platform::PrintableText(file) + ": ";
  auto parsed = platform::ParseSettingsJson(text, prefix);
  if (!parsed) return Fail(parsed.error().Message);
  Json doc = std::move(*parsed);
  if (!doc.is_array())
    return Fail(prefix + "must be a list of rules, got " + platform::JsonKindName(doc));
  if (doc.empty()) return Fail(prefix + "holds no rule");

  Budget budget;
  budget.File = file;
  for (size_t i = 0; i < doc.size(); ++i) {
    auto rule = parseRule(doc[i], i + 1);
    if (!rule) return Fail(prefix + rule.error().Message);
    budget.Rules.push_back(std::move(*rule));
  }
  return budget;
}

Status CheckDevices(const Budget& budget, std::span<const config::Device> devices,
                    std::string_view preset) {
  for (const Rule& rule : budget.Rules) {
    if (!rule.Device || std::find(devices.begin(), devices.end(), *rule.Device) != devices.end()) {
      continue;
    }
    return Fail("budget " + platform::PrintableText(budget.File) + ": rule " +
                std::to_string(rule.Number) + ", device: \"" + config::DeviceName(*rule.Device) +
                "\" is not measured by this run (--preset " + platform::PrintableText(preset) +
                ")");
  }
  return {};
}

Result<Budget> LoadBudget(const std::string& path) {
  auto text = platform::ReadFile(path);
  if (!text) {
    return Fail("budget " + platform::PrintableText(path) + ": cannot be read (" +
                text.error().Message + ")");
  }
  return ParseBudget(*text, path);
}

}  // namespace kwa::budget
