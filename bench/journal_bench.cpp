// The page journal of a 10,000-page run: joining the journals of three shard folders, and
// what a resume of the run with 9,990 pages done does before its first audit (read the
// journal, hand the finished pages to the page loop). Every page carries a full record:
// scores, metrics, runs, opportunities, failing checks, axe and pa11y findings.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "discovery/page_facts.h"
#include "journal/journal.h"
#include "journal/run_journal.h"
#include "pipeline/merge.h"
#include "pipeline/shard.h"
#include "platform/console.h"
#include "platform/files.h"
#include "synthetic_page.h"

namespace {

using namespace kwa;

constexpr size_t kPages = 10000;

journal::RunHeader header(int64_t shard, int64_t shards) {
  journal::RunHeader h;
  h.BaseURL = "https://www.example.org";
  h.Domain = "example.org";
  h.Method = "pages";
  for (size_t i = 0; i < kPages; ++i) h.Pages.push_back(bench::SyntheticURL(i));
  h.ShardIndex = shard;
  h.ShardCount = shards;
  h.Categories = "performance,seo,accessibility,best-practices";
  h.Preset = "mobile";
  return h;
}

/// Three shard folders holding every page of the list between them.
void BM_JoinShardJournals(benchmark::State& state) {
  auto root = platform::TempDir::Create("kwa_bench_journal_");
  if (!root) return state.SkipWithError(root.error().Message.c_str());
  std::vector<std::string> dirs;
  for (int64_t k = 1; k <= 3; ++k) {
    dirs.push_back(root->Path() + "/shard" + std::to_string(k));
    (void)journal::WriteHeader(dirs.back(), header(k, 3));
    const auto slice = pipeline::SliceOf(kPages, {k, 3});
    for (size_t i = slice.Begin; i < slice.End; ++i) {
      (void)journal::WritePage(dirs.back(), i, bench::SyntheticPage(i));
    }
  }
  for (auto _ : state) {
    std::map<size_t, audit::AuditResult> pages;
    for (const auto& dir : dirs) {
      auto loaded = journal::Load(dir);
      if (!loaded) return state.SkipWithError(loaded.error().Message.c_str());
      pages.merge(loaded->Pages);
    }
    if (pages.size() != kPages) return state.SkipWithError("pages lost");
    benchmark::DoNotOptimize(pages);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPages));
}
BENCHMARK(BM_JoinShardJournals)->Unit(benchmark::kMillisecond)->Iterations(5);

/// The whole merge command: the journals joined, the merged journal and every report written
/// (no Chrome on PATH, so no PDF is printed).
void BM_MergeCommand(benchmark::State& state) {
  auto root = platform::TempDir::Create("kwa_bench_merge_");
  if (!root) return state.SkipWithError(root.error().Message.c_str());
  std::vector<std::string> dirs;
  for (int64_t k = 1; k <= 3; ++k) {
    dirs.push_back(root->Path() + "/shard" + std::to_string(k));
    (void)journal::WriteHeader(dirs.back(), header(k, 3));
    const auto slice = pipeline::SliceOf(kPages, {k, 3});
    for (size_t i = slice.Begin; i < slice.End; ++i) {
      (void)journal::WritePage(dirs.back(), i, bench::SyntheticPage(i));
    }
  }
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", root->Path().c_str(), 1);
  int n = 0;
  for (auto _ : state) {
    console::Capture quiet;
    auto merged =
        pipeline::MergeShards(root->Path() + "/out" + std::to_string(n++), dirs, {.LogoPath = ""});
    if (!merged || merged->Pages != kPages) return state.SkipWithError("merge failed");
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPages));
}
BENCHMARK(BM_MergeCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

/// A resume up to its first audit: the journal read, the finished pages of the list handed
/// to the page loop, the first page found that still needs its audit.
void BM_ResumeToFirstAudit(benchmark::State& state) {
  auto root = platform::TempDir::Create("kwa_bench_resume_");
  if (!root) return state.SkipWithError(root.error().Message.c_str());
  const std::string dir = root->Path();
  (void)journal::WriteHeader(dir, header(1, 1));
  for (size_t i = 0; i < kPages - 10; ++i)
    (void)journal::WritePage(dir, i, bench::SyntheticPage(i));
  for (auto _ : state) {
    auto loaded = journal::Load(dir);
    if (!loaded) return state.SkipWithError(loaded.error().Message.c_str());
    journal::RunJournal run(dir, 0, std::move(loaded->Pages), std::nullopt);
    size_t first = kPages;
    std::vector<audit::AuditResult> results;
    for (size_t i = 0; i < kPages; ++i) {
      if (auto done = run.TakeFinished(i)) {
        results.push_back(std::move(*done));
      } else if (first == kPages) {
        first = i;
      }
    }
    if (first != kPages - 10) return state.SkipWithError("wrong first page");
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_ResumeToFirstAudit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
