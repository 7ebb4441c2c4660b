#include "budget/outcome.h"

#include <cmath>
#include <cstdio>

namespace kwa::budget {
namespace {

/// Beyond 2^53 a double no longer holds every whole number; such values stay doubles.
constexpr double kExactWhole = 9007199254740992.0;

bool isWhole(double v) {
  return std::floor(v) == v && std::fabs(v) < kExactWhole;
}

/// The unit a key's values are given in, with its leading space; "" for plain numbers.
std::string unit(const std::string& key) {
  if (key == "maxMetric.pageWeight") return " bytes";
  if (key.starts_with("maxScoreDrop.")) return " points";
  // maxMetric.inp is in milliseconds too.
  if (key.starts_with("maxMetric.") && key != "maxMetric.cls") return " ms";
  return "";
}

std::string quantityText(const Quantity& q, const std::string& key) {
  if (const auto* s = std::get_if<std::string>(&q)) return *s;
  return NumberText(std::get<double>(q)) + unit(key);
}

nlohmann::json quantityJson(const Quantity& q) {
  if (const auto* s = std::get_if<std::string>(&q)) return *s;
  double v = std::get<double>(q);
  if (isWhole(v)) return static_cast<int64_t>(v);
  return v;
}

}  // namespace

int64_t Outcome::Errors() const {
  int64_t n = 0;
  for (const auto& a : Assertions) n += !a.Passed && a.Severity == Level::Error;
  return n;
}

int64_t Outcome::Warnings() const {
  int64_t n = 0;
  for (const auto& a : Assertions) n += !a.Passed && a.Severity == Level::Warn;
  return n;
}

int64_t Outcome::AllowedMissing() const {
  int64_t n = 0;
  for (const auto& a : Assertions) n += a.Passed && a.NotMeasured();
  return n;
}

std::string NumberText(double v) {
  char buf[64];
  if (isWhole(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // A huge number written out in full would run past any line (1e300 has 301 digits); from
  // 10^21 on, where a double holds no whole number exactly anyway, it is written as a power.
  if (std::fabs(v) >= 1e21) {
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
  }
  // Below 1 (CLS) the significant digits matter; above it three decimals are plenty.
  std::snprintf(buf, sizeof buf, std::fabs(v) < 1 ? "%.3g" : "%.3f", v);
  std::string text = buf;
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string LimitText(const Assertion& a) {
  const bool atLeast = a.Key.starts_with("min");
  std::string text = std::string(atLeast ? "≥ " : "≤ ") + quantityText(a.Limit, a.Key);
  return a.Device ? text + " on " + config::DeviceName(*a.Device) : text;
}

std::string ActualText(const Assertion& a) {
  if (!a.Actual) return a.Why.empty() ? "not measured" : "not measured (" + a.Why + ")";
  return quantityText(*a.Actual, a.Key);
}

std::string SubjectText(const Assertion& a) {
  if (a.Page) return *a.Page;
  if (!a.Flow) return "site";
  const FlowPlace& f = *a.Flow;
  return "flow \"" + f.Title + "\" step " + std::to_string(f.Step) + " (" +
         std::string(audit::FlowModeName(f.Mode)) + ", " + f.RecorderSteps + ")";
}

nlohmann::json BudgetJson(const Outcome& outcome) {
  nlohmann::json assertions = nlohmann::json::array();
  for (const auto& a : outcome.Assertions) {
    nlohmann::json j = {
        {"page", a.Page ? nlohmann::json(*a.Page) : nlohmann::json(nullptr)},
        {"rule", a.Rule},
        {"key", a.Key},
        {"limit", quantityJson(a.Limit)},
        {"actual", a.Actual ? quantityJson(*a.Actual) : nlohmann::json(nullptr)},
        {"level", LevelName(a.Severity)},
        {"passed", a.Passed},
    };
    if (a.Flow) {
      j["flow"] = {{"file", a.Flow->File},
                   {"title", a.Flow->Title},
                   {"step", a.Flow->Step},
                   {"mode", std::string(audit::FlowModeName(a.Flow->Mode))},
                   {"recorderSteps", a.Flow->RecorderSteps}};
    }
    if (a.Device) j["device"] = config::DeviceName(*a.Device);
    if (a.NotMeasured()) j["reason"] = "not measured";
    assertions.push_back(std::move(j));
  }
  nlohmann::json unmatched = nlohmann::json::array();
  for (size_t rule : outcome.UnmatchedRules) unmatched.push_back(rule);
  return {
      {"file", outcome.File},
      {"passed", outcome.Passed()},
      {"errors", outcome.Errors()},
      {"warnings", outcome.Warnings()},
      {"unmatchedRules", std::move(unmatched)},
      {"siteLimitsElsewhere", outcome.SiteLimitsElsewhere},
      {"notAudited",
       outcome.NotAudited ? nlohmann::json(*outcome.NotAudited) : nlohmann::json(nullptr)},
      {"assertions", std::move(assertions)},
  };
}

}  // namespace kwa::budget
