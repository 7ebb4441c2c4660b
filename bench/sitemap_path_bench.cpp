// Reading a sitemap the way a run does, from the start address to the list of pages handed to
// the audit: the start page resolved, the sitemap fetched from nginx on 127.0.0.1 and decoded,
// each page kept once (one address per page), the page gate, and the addresses percent-encoded.
// Only the per-page HTTP figures are not fetched: they belong to auditing, not to reading the
// sitemap. The cost of a large sitemap is the time of 50,000 URLs less the time of one.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/fetch.h"
#include "discovery/page_gate.h"
#include "discovery/sitemap.h"
#include "discovery/url_filter.h"
#include "discovery_nginx.h"
#include "pipeline/discovery_chain.h"
#include "pipeline/pages_list.h"

namespace {

/// A sitemap of `n` product pages on the nginx site, shaped like a shop's: a query on each
/// address, a modification date and an image per entry, every tenth address percent-encoded.
std::string shopSitemap(const std::string& site, int n) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\">\n";
  for (int i = 0; i < n; ++i) {
    std::string id = std::to_string(i);
    std::string name = i % 10 == 0 ? "caf%C3%A9-" : "product-";
    xml += "  <url>\n    <loc>" + site + "/catalog/category-" + std::to_string(i % 97) + "/" +
           name + id +
           ".html?ref=sitemap&amp;v=2</loc>\n"
           "    <lastmod>2026-11-03T12:34:56+00:00</lastmod>\n"
           "    <image:image><image:loc>" +
           site + "/img/" + id + ".jpg</image:loc></image:image>\n  </url>\n";
  }
  return xml + "</urlset>\n";
}

/// Arguments: the number of pages in the sitemap; 1 to read robots.txt (--robots) and leave
/// out the pages it disallows (every hundredth category), with an --exclude beside it.
void BM_SitemapPath(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool gated = state.range(1) == 1;
  kwa::bench::NginxSite site;
  site.Start();
  site.Write("index.html", "<html><body>shop</body></html>");
  site.Write("sitemap.xml", shopSitemap(site.URL(), n));
  site.Write("robots.txt", "User-agent: *\nDisallow: /catalog/category-42/\n");

  kwa::discovery::UrlFilter filter;
  if (gated) filter = *kwa::discovery::UrlFilter::Make({}, {"category-7/product-1\\d*5\\.html"});

  size_t pages = 0;
  for (auto _ : state) {
    kwa::discovery::PageGate gate(filter, gated, false);
    const std::string base = site.URL();
    auto start = kwa::discovery::ResolveStart(base);
    auto found = kwa::discovery::DiscoverSitemap(base, start, gate.Sitemaps(base));
    if (!found) {
      state.SkipWithError("no sitemap read");
      return;
    }
    kwa::pipeline::DiscoveryOutcome out;
    out.URLs = gate.Keep(std::move(found->URLs));
    out.LeftOut = gate.LeftOutCounts();
    out.Encoded = found->Encoded;
    kwa::pipeline::EncodeAddresses(out);
    pages = out.URLs.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_SitemapPath)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->ArgsProduct({{1, 50000}, {0, 1}});

}  // namespace
