#include "findings/severity.h"

#include "platform/text.h"

namespace kwa::findings {

Severity AxeSeverity(std::string_view impact) {
  return SeverityFromName(platform::AsciiLower(impact)).value_or(Severity::Minor);
}

Severity LighthouseSeverity(const audit::LighthouseFinding& f) {
  if (f.Weight <= 0 || f.Category == "performance") {
    return f.Score < 0.5 ? Severity::Serious : Severity::Moderate;
  }
  if (f.Weight >= 10) return Severity::Critical;
  if (f.Weight >= 7) return Severity::Serious;
  if (f.Weight >= 3) return Severity::Moderate;
  return Severity::Minor;
}

Severity Pa11ySeverity(std::string_view type) {
  const std::string t = platform::AsciiLower(type);
  if (t == "error") return Severity::Serious;
  if (t == "warning") return Severity::Moderate;
  return Severity::Minor;
}

Severity ZAPSeverity(std::string_view risk) {
  const std::string r = platform::AsciiLower(risk);
  if (r == "high") return Severity::Critical;
  if (r == "medium") return Severity::Serious;
  if (r == "low") return Severity::Moderate;
  return Severity::Minor;
}

Severity CoachSeverity(int64_t score) {
  if (score < 50) return Severity::Serious;
  if (score < 90) return Severity::Moderate;
  return Severity::Minor;
}

Area LighthouseArea(std::string_view category) {
  return AreaFromKey(category).value_or(Area::BestPractices);
}

int SeverityWeight(Severity s) {
  switch (s) {
    case Severity::Critical:
      return 8;
    case Severity::Serious:
      return 4;
    case Severity::Moderate:
      return 2;
    case Severity::Minor:
      return 1;
  }
  return 1;
}

}  // namespace kwa::findings
