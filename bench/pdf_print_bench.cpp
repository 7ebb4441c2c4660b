// One page printed to PDF by the real Chromium: a fresh browser per print (its own start, the
// way a single print is made) against the browser kept for all the prints of a run (started
// once, before the timed loop, as a run starts it for its first print). The page is a saved
// Lighthouse HTML report when KWA_PRINT_INPUT names one, else the fixture site's home page.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "platform/files.h"
#include "report/pdf_internal.h"
#include "report/pdf_printer.h"

namespace {

using namespace kwa;

std::string input() {
  const char* chosen = std::getenv("KWA_PRINT_INPUT");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return std::string(KWA_SOURCE_DIR) + "/tests/fixtures/lighthouse/site/index.html";
}

void BM_FreshBrowserPerPrint(benchmark::State& state) {
  const std::string chrome = config::FindChrome();
  auto dir = platform::TempDir::Create("kwa_printbench_");
  if (chrome.empty() || !dir) {
    state.SkipWithError("no Chromium, or no temporary folder");
    return;
  }
  const std::string out = dir->Path() + "/out.pdf";
  for (auto _ : state) {
    if (auto p = report::detail::PrintToPDF(chrome, input(), out, 8000, std::chrono::seconds(120));
        !p) {
      state.SkipWithError(p.error().Message.c_str());
      return;
    }
  }
}
BENCHMARK(BM_FreshBrowserPerPrint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_KeptBrowserPrint(benchmark::State& state) {
  const std::string chrome = config::FindChrome();
  auto dir = platform::TempDir::Create("kwa_printbench_");
  if (chrome.empty() || !dir) {
    state.SkipWithError("no Chromium, or no temporary folder");
    return;
  }
  const std::string out = dir->Path() + "/out.pdf";
  report::PdfPrinter printer(chrome);
  // The start of the kept browser, paid once per run, stays out of the timed prints.
  if (auto p = printer.Print(input(), out, 8000, std::chrono::seconds(120)); !p) {
    state.SkipWithError(p.error().Message.c_str());
    return;
  }
  for (auto _ : state) {
    if (auto p = printer.Print(input(), out, 8000, std::chrono::seconds(120)); !p) {
      state.SkipWithError(p.error().Message.c_str());
      return;
    }
  }
  if (!printer.KeepsBrowser()) state.SkipWithError("the browser could not be kept");
}
BENCHMARK(BM_KeptBrowserPrint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

/// The kept browser's start and first print together: what the first page of a run pays.
void BM_KeptBrowserStartAndFirstPrint(benchmark::State& state) {
  const std::string chrome = config::FindChrome();
  auto dir = platform::TempDir::Create("kwa_printbench_");
  if (chrome.empty() || !dir) {
    state.SkipWithError("no Chromium, or no temporary folder");
    return;
  }
  const std::string out = dir->Path() + "/out.pdf";
  for (auto _ : state) {
    report::PdfPrinter printer(chrome);
    if (auto p = printer.Print(input(), out, 8000, std::chrono::seconds(120)); !p) {
      state.SkipWithError(p.error().Message.c_str());
      return;
    }
  }
}
BENCHMARK(BM_KeptBrowserStartAndFirstPrint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
