#include "findings/findings.h"

#include <array>

namespace kwa::findings {
namespace {

template <class E, size_t N>
std::optional<E> fromName(std::string_view name, const std::array<const char*, N>& names) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

constexpr std::array<const char*, 4> kSeverityNames = {"critical", "serious", "moderate", "minor"};
constexpr std::array<const char*, 6> kAreaKeys = {"performance",    "accessibility", "seo",
                                                  "best-practices", "security",      "links"};
constexpr std::array<const char*, 6> kAreaNames = {"Performance",    "Accessibility", "SEO",
                                                   "Best Practices", "Security",      "Links"};
constexpr std::array<const char*, 6> kToolKeys = {"lighthouse", "axe", "pa11y",
                                                  "sitespeed",  "zap", "siteone"};
constexpr std::array<const char*, 6> kToolNames = {"Lighthouse",   "axe", "pa11y",
                                                   "sitespeed.io", "ZAP", "SiteOne"};
constexpr std::array<const char*, 4> kStatusNames = {"unknown", "new", "persisting", "fixed"};

}  // namespace

const char* SeverityName(Severity s) {
  return kSeverityNames[static_cast<size_t>(s)];
}
std::optional<Severity> SeverityFromName(std::string_view name) {
  return fromName<Severity>(name, kSeverityNames);
}
const char* AreaKey(Area a) {
  return kAreaKeys[static_cast<size_t>(a)];
}
const char* AreaName(Area a) {
  return kAreaNames[static_cast<size_t>(a)];
}
std::optional<Area> AreaFromKey(std::string_view key) {
  return fromName<Area>(key, kAreaKeys);
}
const char* ToolKey(Tool t) {
  return kToolKeys[static_cast<size_t>(t)];
}
const char* ToolName(Tool t) {
  return kToolNames[static_cast<size_t>(t)];
}
std::optional<Tool> ToolFromKey(std::string_view key) {
  return fromName<Tool>(key, kToolKeys);
}
const char* StatusName(Status s) {
  return kStatusNames[static_cast<size_t>(s)];
}
std::optional<Status> StatusFromName(std::string_view name) {
  return fromName<Status>(name, kStatusNames);
}

}  // namespace kwa::findings
