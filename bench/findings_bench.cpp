// Grouping the findings of 1,000 and 10,000 pages, about 50 findings each, as a site built on one
// template gives them: most problems on every page (the same stylesheet, the same contrast), a
// few items that differ from page to page (each page's own images) and a few problems of one
// page alone. Reports the time and the memory the grouping takes beyond its input
// (extra_MB: the resident high-water mark above the input's) and the input's own size.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_memory.h"
#include "findings/grouping.h"

namespace {

using namespace kwa;
using kwa::bench::ResetPeakKB;
using kwa::bench::StatusKB;

audit::LighthouseFinding lighthouse(std::string id, const char* category, double weight,
                                    std::vector<std::string> items, double ms) {
  audit::LighthouseFinding f;
  f.ID = std::move(id);
  f.Title = "Lighthouse audit " + f.ID;
  f.Category = category;
  f.Weight = weight;
  f.SavingsMs = ms;
  f.SavingsBytes = ms * 100;
  for (auto& t : items) f.Items.push_back({std::move(t), ms / 2, ms * 50});
  return f;
}

std::vector<audit::AuditResult> samplePages(int n) {
  std::vector<audit::AuditResult> pages;
  pages.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    audit::AuditResult p;
    const std::string own = std::to_string(i);
    p.URL =
        "https://www.example.org/docs/section-" + std::to_string(i % 40) + "/page-" + own + ".html";
    p.Lighthouse.Audited = true;
    p.AxeRun = p.Pa11yRun = audit::ToolRun::Ran();
    auto& lh = p.Lighthouse.Findings;
    // 20 from Lighthouse: insights with their twins, opportunities, accessibility audits.
    for (int k = 0; k < 6; ++k) {
      auto insight = lighthouse(
          "insight-" + std::to_string(k), "performance", 0,
          {"https://www.example.org/static/app.css", "https://www.example.org/static/app.js"},
          100 + k);
      insight.Replaces = {"older-" + std::to_string(k)};
      lh.push_back(insight);
      lh.push_back(lighthouse("older-" + std::to_string(k), "performance", 0,
                              {"https://www.example.org/static/app.css"}, 90));
    }
    for (const char* id : {"color-contrast", "image-alt", "link-name", "label", "button-name"}) {
      lh.push_back(lighthouse(id, "accessibility", 7, {"#nav > a", "img.page-" + own}, 0));
    }
    for (int k = 0; k < 3; ++k) {
      lh.push_back(lighthouse("seo-" + std::to_string(k), "seo", 1, {}, 0));
    }
    // 15 axe violations, two targets each.
    for (int k = 0; k < 15; ++k) {
      const std::string rule =
          k < 5 ? std::vector<std::string>{"color-contrast", "image-alt", "link-name", "label",
                                           "button-name"}[k]
                : "rule-" + std::to_string(k);
      p.AxeViolations.push_back({rule,
                                 "serious",
                                 "description",
                                 2,
                                 "Help for " + rule,
                                 {"#main > p:nth-child(" + std::to_string(k) + ")", ".note"}});
    }
    // 13 pa11y issues, the contrast ones merging with axe's rule; 2 of this page alone.
    for (int k = 0; k < 13; ++k) {
      const std::string code =
          k < 6    ? "WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail"
          : k < 11 ? "WCAG2AA.Principle4.Guideline4_1.4_1_1.F77." + std::to_string(k)
                   : "WCAG2AA.Custom." + own + "." + std::to_string(k);
      p.Pa11yIssues.push_back({code, "error",
                               "This element has insufficient contrast. Ratio 2.1:1 on page " + own,
                               "#nav > a:nth-child(" + std::to_string(k) + ")"});
    }
    pages.push_back(std::move(p));
  }
  return pages;
}

void BM_GroupFindings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  long before = ResetPeakKB();
  const std::vector<audit::AuditResult> pages = samplePages(n);
  const long input_kb = StatusKB("VmHWM:") - before;
  size_t findings = 0;
  for (const auto& p : pages) {
    findings += p.Lighthouse.Findings.size() + p.AxeViolations.size() + p.Pa11yIssues.size();
  }
  long extra_kb = 0;
  size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long base = ResetPeakKB();
    state.ResumeTiming();
    findings::Findings f = findings::GroupFindings(pages, {});
    state.PauseTiming();
    extra_kb = std::max(extra_kb, StatusKB("VmHWM:") - base);
    groups = f.Groups.size();
    benchmark::DoNotOptimize(f);
    f = {};  // freeing the groups is not part of grouping
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["input_MB"] = static_cast<double>(input_kb) / 1024;
  state.counters["extra_MB"] = static_cast<double>(extra_kb) / 1024;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(findings));
}
BENCHMARK(BM_GroupFindings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
