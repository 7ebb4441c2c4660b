// Writing index.html for sites of 10 to 2,000 pages: the template fill with its contextual
// escaping, and the file write. Every page carries a full set of values, a few of them with
// characters that need escaping.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/page_facts.h"
#include "platform/files.h"
#include "report/display.h"
#include "report/html.h"

namespace {

using namespace kwa;

std::vector<audit::AuditResult> sampleResults(int n) {
  std::vector<audit::AuditResult> out;
  for (int i = 0; i < n; ++i) {
    audit::AuditResult r;
    r.URL = "https://www.example.org/docs/section-" + std::to_string(i % 40) + "/page-" +
            std::to_string(i) + ".html?ref=a&b=\"c\"";
    r.SafeName = "www_example_org_docs_page_" + std::to_string(i);
    r.Lighthouse.Performance = 0.01 * (i % 101);
    r.Lighthouse.SEO = 0.9;
    r.Lighthouse.Accessibility = 0.77;
    r.Lighthouse.BestPractices = 1.0;
    r.Facts.StatusCode = discovery::WholeFactFromText(i % 17 == 0 ? "404" : "200");
    r.Facts.Indexability = discovery::IndexFactFromText(i % 9 == 0 ? "Non-Indexable" : "Indexable");
    r.Facts.WordCount = discovery::WholeFactFromText(std::to_string(300 + i));
    r.Facts.TitleLength = discovery::WholeFactFromText("52");
    r.ObservatoryGrade = "B";
    r.AxeViolations.resize(i % 8);
    r.Pa11yIssues = {{"WCAG2AA.H37", "error", "Img element missing an alt <attribute>."},
                     {"WCAG2AA.G18", "warning", "Contrast"}};
    r.Sitespeed.CoachScore = 40 + i % 60;
    out.push_back(std::move(r));
  }
  return out;
}

void BM_GenerateHTML(benchmark::State& state) {
  const auto results = sampleResults(static_cast<int>(state.range(0)));
  audit::SiteAuditData site;
  site.ZAP.Alerts = {{"Medium", "CSP Header Not Set", 4}, {"Low", "Server Leaks Version", 7}};
  auto dir = platform::TempDir::Create("kwa_bench_html_");
  if (!dir) {
    state.SkipWithError(dir.error().Message.c_str());
    return;
  }
  config::Config cfg;
  cfg.ReportDir = dir->Path();
  cfg.Domain = "example.org";
  cfg.BaseURL = "https://www.example.org";
  cfg.AuditDate = "2025-01-12 14:03";
  cfg.LHVersion = "12.8.2";
  for (auto _ : state) {
    if (auto r = report::GenerateHTML({.Cfg = cfg, .Pages = results, .Site = site}); !r) {
      state.SkipWithError(r.error().Message.c_str());
      return;
    }
  }
  auto page = platform::ReadFile(dir->Path() + "/index.html");
  state.counters["page_KB"] = page ? static_cast<double>(page->size()) / 1024.0 : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GenerateHTML)->Arg(10)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
