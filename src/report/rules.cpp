#include "report/rules.h"

#include "platform/text.h"

namespace kwa::report {
namespace {

constexpr const char* kGreen = "\U0001F7E2";
constexpr const char* kOrange = "\U0001F7E0";
constexpr const char* kRed = "\U0001F534";
constexpr const char* kUnknown = "\u2753";

}  // namespace

std::string_view ShownVersion(std::string_view lhVersion) {
  return platform::Trim(lhVersion);
}

std::string ScoreDot(int64_t v) {
  if (v < 0) return kUnknown;
  if (v >= 90) return kGreen;
  if (v < 50) return kRed;
  return kOrange;
}

std::string ScoreDot(const audit::Score& s) {
  const double* f = std::get_if<double>(&s);
  if (f == nullptr) return kUnknown;
  double p = 100.0 * *f;
  if (p >= 90) return kGreen;
  if (p >= 50) return kOrange;
  return kRed;
}

std::string HtmlClass(const audit::Score& s) {
  const double* f = std::get_if<double>(&s);
  if (f == nullptr) return "na";
  double p = 100.0 * *f;
  if (p >= 90) return "green";
  if (p >= 50) return "orange";
  return "red";
}

std::string PdfClass(int64_t v) {
  if (v < 0) return "na";
  if (v >= 90) return "green";
  if (v < 50) return "red";
  return "orange";
}

std::string FormatIndexClass(std::string_view s) {
  std::string t = platform::LowerForWords(s);
  if (t.find("non-indexable") != std::string::npos || t == "no" || t == "false") {
    return "non-indexable";
  }
  if (t.find("indexable") != std::string::npos || t == "yes" || t == "true") return "indexable";
  return "";
}

int64_t ShownCoachScore(const audit::SitespeedMetrics& s) {
  bool never_run = s.TTFB.empty() && s.FullyLoaded.empty() && s.SpeedIndex.empty();
  return never_run ? -1 : s.CoachScore;
}

}  // namespace kwa::report
