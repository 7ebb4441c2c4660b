// The program's own work per audited page, Lighthouse itself left out: start the child, read
// its ~5 MB JSON report back, parse it and fill the record. A stand-in `lighthouse` copies a
// real saved report into place, so only the copy is the child's work.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "audit/lighthouse.h"
#include "audit/lighthouse_detail.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using namespace kwa;

const std::string kReport =
    std::string(KWA_SOURCE_DIR) + "/tests/fixtures/lighthouse/heavy-page.report.json";

/// A folder with the stand-in on PATH (ahead of everything else) and a report folder.
struct Setup {
  platform::TempDir Dir;
  std::string Reports;
  std::string OldPath;

  explicit Setup(platform::TempDir d) : Dir(std::move(d)) {
    const std::string bin = Dir.Path() + "/bin";
    Reports = Dir.Path() + "/reports";
    ::mkdir(bin.c_str(), 0755);
    ::mkdir(Reports.c_str(), 0755);
    const std::string script = bin + "/lighthouse";
    (void)platform::WriteFile(script,
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do\n"
                              "  case \"$a\" in --output-path=*) out=\"${a#--output-path=}\";; "
                              "esac\n"
                              "done\n"
                              "exec cp '" +
                                  kReport + "' \"$out.report.json\"\n",
                              0755);
    const char* p = std::getenv("PATH");
    OldPath = p ? p : "";
    ::setenv("PATH", (bin + ":" + OldPath).c_str(), 1);
  }
  ~Setup() { ::setenv("PATH", OldPath.c_str(), 1); }
};

void BM_RunLighthousePerPage(benchmark::State& state) {
  auto dir = platform::TempDir::Create("kwa_lhbench_");
  if (!dir) {
    state.SkipWithError(dir.error().Message.c_str());
    return;
  }
  Setup setup(std::move(*dir));
  config::Config cfg;
  cfg.ReportDir = setup.Reports;
  cfg.Categories = "performance,seo,accessibility,best-practices";

  for (auto _ : state) {
    audit::StemSet stems;  // one page per site: the same files are overwritten each time
    audit::AuditResult r = audit::RunLighthouse("http://127.0.0.1:8765/", cfg, stems);
    if (r.PerfNum() != 46 || r.Lighthouse.Opportunities.size() != 5) {
      state.SkipWithError("the saved report was not read back");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(platform::ReadFile(kReport)->size()));
}
BENCHMARK(BM_RunLighthousePerPage)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The stand-in alone (a shell copying 5 MB): the part of the figure above that a real run
/// spends in Lighthouse writing its report, not in this program.
void BM_StandInAlone(benchmark::State& state) {
  auto dir = platform::TempDir::Create("kwa_lhbench_");
  if (!dir) {
    state.SkipWithError(dir.error().Message.c_str());
    return;
  }
  Setup setup(std::move(*dir));
  const std::vector<std::string> args = {"http://127.0.0.1:8765/",
                                         "--output-path=" + setup.Reports + "/page"};
  for (auto _ : state) {
    auto run = platform::Run("lighthouse", args);
    if (!run || !run->Ok()) {
      state.SkipWithError("the stand-in did not run");
      return;
    }
  }
}
BENCHMARK(BM_StandInAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The report reader alone on the text already in memory: what each page costs this program
/// once Lighthouse has written its report.
void BM_ReadReportOnly(benchmark::State& state) {
  auto text = platform::ReadFile(kReport);
  if (!text) {
    state.SkipWithError(text.error().Message.c_str());
    return;
  }
  for (auto _ : state) {
    audit::AuditResult r;
    if (!audit::detail::ReadLighthouseReport(*text, r)) {
      state.SkipWithError("the saved report was not read");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text->size()));
}
BENCHMARK(BM_ReadReportOnly)->Unit(benchmark::kMillisecond);

/// The whole report parsed into a full JSON tree and freed again: what reading every page
/// would cost without skipping the members that are never read.
void BM_FullTreeParseForComparison(benchmark::State& state) {
  auto text = platform::ReadFile(kReport);
  if (!text) {
    state.SkipWithError(text.error().Message.c_str());
    return;
  }
  for (auto _ : state) {
    auto json = nlohmann::json::parse(*text, nullptr, false);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text->size()));
}
BENCHMARK(BM_FullTreeParseForComparison)->Unit(benchmark::kMillisecond);

}  // namespace
