// Page discovery speed and memory: measuring a large page, and reading a 50,000-URL
// sitemap served by nginx on 127.0.0.1.

#include <benchmark/benchmark.h>

#include "bench_memory.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "discovery/fetch.h"
#include "discovery/metrics.h"
#include "discovery/sitemap.h"
#include "discovery_nginx.h"

namespace {

/// About `bytes` of HTML shaped like a real page: head with styles and scripts, navigation,
/// articles with inline markup and text in several scripts, comments, tables, footers.
std::string realLookingPage(size_t bytes) {
  std::mt19937 rng(42);
  const char* words[] = {"discovery", "report", "audit", "page",  "quality",  "the",  "a",
                         "of",        "site",   "café",  "naïve", "страница", "网站", "42",
                         "2026",      "résumé", "über",  "and",   "in",       "to"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(words[rng() % 20]) + (i + 1 < n ? " " : ". ");
    return s;
  };
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>  Products &amp; Services — Example Shop  </title>"
      "<meta name=\"viewport\" content=\"width=device-width\">"
      "<meta name=\"robots\" content=\"index, follow\">"
      "<link rel=\"stylesheet\" href=\"/css/site.css?v=3\">\n";
  int section = 0;
  while (html.size() < bytes) {
    ++section;
    if (section % 7 == 1) {
      html +=
          "<style>.card{margin:0 auto;padding:1rem}.nav>li{display:inline-block}"
          "@media (max-width:600px){.card{padding:.5rem}}</style>\n";
    }
    if (section % 5 == 2) {
      html +=
          "<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push("
          "arguments)}for(var i=0;i<10;i++){if(i<5&&i>2){gtag('event','x'+i)}}"
          "var tpl='<div class=\"x\">'+i+'</div>';</script>\n";
    }
    html += "<nav><ul class=\"nav\">";
    for (int i = 0; i < 8; ++i) {
      html += "<li><a href=\"/category/" + std::to_string(section * 8 + i) + "/\">" +
              words[rng() % 20] + "</a></li>";
    }
    html +=
        "</ul></nav>\n<!-- section " + std::to_string(section) + " -->\n<article class=\"card\">";
    html += "<h2>" + sentence(4) + "</h2>";
    for (int p = 0; p < 4; ++p) {
      html += "<p>" + sentence(12) + "<a href=\"/p/" + std::to_string(rng() % 5000) + ".html\">" +
              sentence(3) + "</a> <strong>" + sentence(2) + "</strong> " + sentence(15) + "</p>\n";
    }
    html += "<table><tr><td>" + sentence(2) + "</td><td>" + std::to_string(rng() % 1000) +
            " €</td></tr></table></article>\n";
  }
  return html + "<footer>© 2026</footer></body></html>\n";
}

void BM_ExtractPageMetrics(benchmark::State& state) {
  const std::string page = realLookingPage(5u << 20);
  for (auto _ : state) {
    auto m = kwa::discovery::ExtractPageMetrics(page, 200);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["page_MB"] = static_cast<double>(page.size()) / (1 << 20);
}
BENCHMARK(BM_ExtractPageMetrics)->Unit(benchmark::kMillisecond);

using kwa::bench::ResetPeakKB;
using kwa::bench::StatusKB;

void BM_Sitemap50k(benchmark::State& state) {
  kwa::bench::NginxSite site;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\">\n";
  for (int i = 0; i < 50000; ++i) {
    std::string id = std::to_string(i);
    xml += "  <url>\n    <loc>https://www.example-shop.test/catalog/category-" +
           std::to_string(i % 97) + "/product-" + id +
           ".html?ref=sitemap&amp;v=2</loc>\n"
           "    <lastmod>2026-11-03T12:34:56+00:00</lastmod>\n"
           "    <image:image><image:loc>https://cdn.example-shop.test/img/" +
           id + ".jpg</image:loc></image:image>\n  </url>\n";
  }
  xml += "</urlset>\n";
  site.Write("sitemap.xml", xml);
  site.Start();

  // The parts on their own: the transfer, and decoding the body already in memory.
  if (state.range(0) == 1) {
    for (auto _ : state) {
      auto got = kwa::discovery::Client().Get(site.URL() + "/sitemap.xml");
      benchmark::DoNotOptimize(got);
    }
    return;
  }
  if (state.range(0) == 2) {
    for (auto _ : state) {
      auto doc = kwa::discovery::DecodeSitemap(xml);
      benchmark::DoNotOptimize(doc);
    }
    return;
  }

  long extra_kb = 0;
  size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    long base = ResetPeakKB();
    state.ResumeTiming();
    auto got = kwa::discovery::DiscoverSitemap(site.URL());
    state.PauseTiming();
    extra_kb = std::max(extra_kb, StatusKB("VmHWM:") - base);
    found = got ? got->URLs.size() : 0;
    state.ResumeTiming();
  }
  if (found != 50000) state.SkipWithError("the sitemap did not give 50,000 URLs");
  state.counters["sitemap_MB"] = static_cast<double>(xml.size()) / (1 << 20);
  state.counters["urls"] = static_cast<double>(found);
  state.counters["extra_MB"] = static_cast<double>(extra_kb) / 1024;
}
/// 0: the whole discovery; 1: only fetching the body; 2: only decoding it.
BENCHMARK(BM_Sitemap50k)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
