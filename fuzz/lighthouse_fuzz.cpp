/// Lighthouse's JSON report: any bytes, read into a page's record, then turned into the whole
/// percentages and averages the reports print.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audit/lighthouse_detail.h"
#include "pipeline/rollup.h"
#include "report/display.h"

namespace {

void CheckScore(const kwa::audit::Score& s) {
  const int64_t whole = kwa::audit::ScoreForAverages(s);
  if (whole < -1 || whole > 100) std::abort();
  const std::string text = kwa::report::FormatScore(s);
  if (text != kwa::audit::kNA && text.size() > 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kwa::audit::AuditResult res;
  if (!kwa::audit::detail::ReadLighthouseReport(text, res)) return 0;
  for (const auto* s : {&res.Lighthouse.Performance, &res.Lighthouse.SEO,
                        &res.Lighthouse.Accessibility, &res.Lighthouse.BestPractices}) {
    CheckScore(*s);
  }
  // Two pages with the same scores, averaged as the roll-up does.
  const std::vector<int64_t> values = {res.PerfNum(), res.SEONum(), res.AccNum(), res.BPNum(),
                                       res.PerfNum(), res.SEONum(), res.AccNum(), res.BPNum()};
  const int64_t average = kwa::pipeline::AverageScore(values);
  if (average < -1 || average > 100) std::abort();
  // A finding is an audit below a pass, with a bounded list of distinct named items.
  for (const auto& f : res.Lighthouse.Findings) {
    if (!(f.Score < 0.9) || f.ID.empty() || f.Items.size() > 50) std::abort();
    for (size_t i = 0; i < f.Items.size(); ++i) {
      if (f.Items[i].Target.empty()) std::abort();
      for (size_t j = 0; j < i; ++j) {
        if (f.Items[j].Target == f.Items[i].Target) std::abort();
      }
    }
  }
  return 0;
}
