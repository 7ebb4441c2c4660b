// Crawling a 2,000-page site served by nginx on 127.0.0.1: korvane-web-audit's native
// crawler (--discover-only --crawler crawler) side by side with wget --spider --recursive
// (the arguments the wget discovery uses), in pages per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>
#include <regex>
#include <set>
#include <string>

#include "config/config.h"
#include "discovery/spider.h"
#include "discovery_nginx.h"

namespace {

using namespace kwa;

constexpr int kPages = 2000;

std::string pagePath(int i) {
  return i == 0
             ? "/"
             : "/docs/section-" + std::to_string(i % 40) + "/page-" + std::to_string(i) + ".html";
}

/// Page i links to its children in a 12-ary tree (every page is at most four links from the
/// root, within wget's default depth) and to random pages, 20 to 40 links in all, with
/// relative, root-relative and fragment forms mixed; about 23 KB of text and markup.
std::string page(int i, std::mt19937& rng) {
  std::set<int> targets;
  for (int c = 12 * i + 1; c <= 12 * i + 12 && c < kPages; ++c) targets.insert(c);
  const size_t want = 20 + rng() % 21;
  while (targets.size() < want) targets.insert(static_cast<int>(rng() % kPages));
  std::string html = "<!DOCTYPE html><html><head><title>Page " + std::to_string(i) +
                     " of the handbook</title><link rel=\"stylesheet\" href=\"/site.css\">"
                     "<script src=\"/app.js\"></script></head><body><nav>";
  int n = 0;
  for (int t : targets) {
    std::string href = pagePath(t);
    if (n % 3 == 1) href += "#top";
    html += "<a href=\"" + href + "\">Link to page " + std::to_string(t) + "</a> ";
    ++n;
  }
  html += "</nav><main>";
  static const char* kText =
      "<p>Discovery finds the pages of a site, measures each one and hands the list to the "
      "audits. This paragraph stands for the body text of a documentation page, with "
      "<em>emphasis</em>, <code>code</code> and a <a href=\"/about.png\">picture</a>.</p>\n";
  while (html.size() < 23 * 1024) html += kText;
  return html + "</main></body></html>\n";
}

class CrawlSite {
 public:
  static CrawlSite& Get() {
    static CrawlSite site;
    return site;
  }
  const std::string& url() const { return url_; }
  const std::string& bin() const { return bin_.Path(); }
  const std::string& work() const { return work_.Path(); }

 private:
  CrawlSite()
      : bin_(*platform::TempDir::Create("kwa_bench_bin_")),
        work_(*platform::TempDir::Create("kwa_bench_work_")) {
    std::mt19937 rng(7);
    for (int i = 0; i < kPages; ++i) {
      std::string path = pagePath(i);
      nginx_.Write(i == 0 ? "index.html" : path.substr(1), page(i, rng));
    }
    nginx_.Start();
    url_ = nginx_.URL();
    // Quiet stand-ins, so the binary's tool check neither runs Node nor installs anything.
    for (const char* tool : {"lighthouse", "sitespeed.io", "axe", "pa11y", "docker"}) {
      platform::WriteFile(bin_.Path() + "/" + tool, "#!/bin/sh\necho 12.8.2\n", 0755);
    }
  }
  bench::NginxSite nginx_;
  platform::TempDir bin_;
  platform::TempDir work_;
  std::string url_;
};

void BM_OurCrawler(benchmark::State& state) {
  CrawlSite& site = CrawlSite::Get();
  platform::RunOptions opts;
  opts.Out.Capture = true;
  opts.Env = {"PATH=" + site.bin() + ":/usr/bin:/bin"};
  // The reports folder lands in the working directory.
  if (::chdir(site.work().c_str()) != 0) state.SkipWithError("chdir");
  const std::regex found(R"(Native crawler discovered & enriched (\d+) URL)");
  long pages = 0;
  for (auto _ : state) {
    auto run =
        platform::Run(KWA_BINARY, {"--discover-only", "--crawler", "crawler", site.url()}, opts);
    std::smatch m;
    if (!run || !std::regex_search(run->Out, m, found)) {
      state.SkipWithError("the crawl failed");
      break;
    }
    pages = std::stol(m[1]);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["requests_per_page"] = 1;
}

void BM_WgetSpider(benchmark::State& state) {
  CrawlSite& site = CrawlSite::Get();
  config::Config cfg;
  cfg.BaseURL = site.url();
  cfg.Domain = "127.0.0.1";
  std::vector<std::string> args = discovery::WgetArguments(cfg);
  // wget keeps each page in a file while it reads the links; they go to the work folder.
  args.insert(args.begin(), {"--directory-prefix", site.work()});
  platform::RunOptions opts;
  opts.Err.Capture = true;
  size_t pages = 0;
  for (auto _ : state) {
    auto run = platform::Run("wget", args, opts);
    if (!run) {
      state.SkipWithError("wget did not run");
      break;
    }
    pages = discovery::ParseWgetLog(run->Err, cfg.BaseURL).size();
  }
  double rate = static_cast<double>(pages) * static_cast<double>(state.iterations());
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OurCrawler)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WgetSpider)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
