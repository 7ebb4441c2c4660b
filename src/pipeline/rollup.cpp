#include "pipeline/rollup.h"

#include "report/html.h"
#include "report/markdown.h"
#include "report/pdf.h"

namespace kwa::pipeline {

int64_t AverageScore(const std::vector<int64_t>& values) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int64_t v : values) {
    // Only a whole percentage counts; anything above 100 is no score, and a few such values
    // would overflow the sum.
    if (v < 0 || v > 100) continue;
    sum += v;
    ++count;
  }
  if (count == 0) return -1;
  return (sum + count / 2) / count;
}

void RollUp(const config::Config& cfg, const std::vector<audit::AuditResult>& results,
            const audit::SiteAuditData& siteData, const std::string& method) {
  std::vector<int64_t> perf, seo, acc, bp;
  for (const auto& r : results) {
    perf.push_back(r.PerfNum());
    seo.push_back(r.SEONum());
    acc.push_back(r.AccNum());
    bp.push_back(r.BPNum());
  }
  const int64_t avgPerf = AverageScore(perf);
  const int64_t avgSEO = AverageScore(seo);
  const int64_t avgAcc = AverageScore(acc);
  const int64_t avgBP = AverageScore(bp);

  // The writers' errors are deliberately not examined: each writer reports what it must
  // itself, and one writer's failure must not cost the user the other reports.
  (void)report::GenerateMarkdown(cfg, results, siteData, avgPerf, avgSEO, avgAcc, avgBP, method);
  (void)report::GenerateHTML(cfg, results, siteData);
  (void)report::GeneratePDF(cfg, results, siteData, avgPerf, avgSEO, avgAcc, avgBP, method);
}

}  // namespace kwa::pipeline
