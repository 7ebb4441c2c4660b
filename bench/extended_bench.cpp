// The extended checks' own work, apart from the outside tools: reading their reports (the real
// axe report of a page, a 20,000-URL SiteOne crawl, a ZAP report of 1,000 alerts) and starting
// and waiting for the two background tasks of a site.

#include <benchmark/benchmark.h>

#include "bench_memory.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "audit/extended_detail.h"
#include "pipeline/background.h"

namespace {

using namespace kwa;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using kwa::bench::ResetPeakKB;
using kwa::bench::StatusKB;

void BM_AxeRealReport(benchmark::State& state) {
  const std::string out =
      slurp(std::string(KWA_SOURCE_DIR) + "/tests/fixtures/extended/axe-stdout.json");
  size_t found = 0;
  for (auto _ : state) {
    auto v = audit::detail::ParseAxeOutput(out);
    found = v ? v->size() : 0;
    benchmark::DoNotOptimize(v);
  }
  if (found != 6) state.SkipWithError("the fixture should give 6 violations");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(out.size()));
  state.counters["report_KB"] = static_cast<double>(out.size()) / 1024;
}
BENCHMARK(BM_AxeRealReport)->Unit(benchmark::kMicrosecond);

/// A crawl the size of a large shop, in the crawler's own shape (statuses as texts).
std::string siteOneCrawl(int urls) {
  std::string out = R"({"crawler":{"name":"SiteOne Crawler"},"results":[)";
  const char* statuses[] = {"200", "200", "200", "200", "301", "200", "404", "200", "302", "500"};
  for (int i = 0; i < urls; ++i) {
    if (i > 0) out += ",";
    out += R"({"url":"https://www.example-shop.test/catalog/category-)" + std::to_string(i % 97) +
           "/product-" + std::to_string(i) + R"(.html","status":")" + statuses[i % 10] +
           R"(","type":"1","time":0.0123,"size":18342})";
  }
  out += R"(],"stats":{"totalUrls":)" + std::to_string(urls) + "}}";
  return out;
}

void BM_SiteOne20k(benchmark::State& state) {
  const std::string out = siteOneCrawl(20000);
  long extra_kb = 0;
  int64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    long base = ResetPeakKB();
    state.ResumeTiming();
    auto r = audit::detail::ParseSiteOneOutput(out);
    state.PauseTiming();
    extra_kb = std::max(extra_kb, StatusKB("VmHWM:") - base);
    total = r.TotalURLs;
    state.ResumeTiming();
  }
  if (total != 20000) state.SkipWithError("the crawl should give 20,000 URLs");
  state.counters["output_MB"] = static_cast<double>(out.size()) / (1 << 20);
  state.counters["extra_MB"] = static_cast<double>(extra_kb) / 1024;
}
BENCHMARK(BM_SiteOne20k)->Unit(benchmark::kMillisecond);

void BM_ZAP1000Alerts(benchmark::State& state) {
  std::string report = R"({"@programName":"ZAP","site":[)";
  for (int s = 0; s < 10; ++s) {
    report += std::string(s ? "," : "") + R"({"@name":"https://s)" + std::to_string(s) +
              R"(.test","alerts":[)";
    for (int a = 0; a < 100; ++a) {
      report += std::string(a ? "," : "") + R"({"alert":"Alert )" + std::to_string(a) +
                R"j(","riskdesc":"Medium (High)","count":")j" + std::to_string(a + 1) +
                R"(","desc":"<p>A description of the finding, as ZAP writes it.</p>"})";
    }
    report += "]}";
  }
  report += "]}";
  for (auto _ : state) {
    auto r = audit::detail::ParseZAPReport(report);
    benchmark::DoNotOptimize(r);
  }
  state.counters["report_KB"] = static_cast<double>(report.size()) / 1024;
}
BENCHMARK(BM_ZAP1000Alerts)->Unit(benchmark::kMicrosecond);

void BM_TwoBackgroundTasks(benchmark::State& state) {
  for (auto _ : state) {
    int a = 0, b = 0;
    pipeline::BackgroundTasks tasks;
    tasks.Start([&a] { a = 1; }, [](const std::string&) {});
    tasks.Start([&b] { b = 1; }, [](const std::string&) {});
    tasks.Wait();
    benchmark::DoNotOptimize(a + b);
  }
}
BENCHMARK(BM_TwoBackgroundTasks)->Unit(benchmark::kMicrosecond);

}  // namespace
