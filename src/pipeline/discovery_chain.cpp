#include "pipeline/discovery_chain.h"

#include <optional>

#include "discovery/crawler.h"
#include "discovery/login.h"
#include "discovery/screaming_frog.h"
#include "discovery/sitemap.h"
#include "discovery/spider.h"
#include "pipeline/pages_list.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kwa::pipeline {
namespace {

void cap(std::vector<std::string>& urls, int64_t max) {
  if (max > 0 && static_cast<int64_t>(urls.size()) > max) urls.resize(static_cast<size_t>(max));
}

/// A start page that ends at the login page hides the whole site from discovery: said at
/// once, before the pages found are the login page's.
void warnOfLoginStart(const config::Config& cfg, const discovery::SiteStart& start) {
  if (!start.Page || !start.Page->has_value()) return;
  const std::string& landed = (*start.Page)->FinalURL;
  auto detector = discovery::LoginDetector::Create(cfg.LoginURL);
  if (!detector || !detector->RedirectedToLogin(cfg.BaseURL, landed)) return;
  console::Warn("The start address redirects to the login page " + landed +
                ": discovery sees only what a visitor without login sees (session missing or "
                "expired?)");
}

}  // namespace

DiscoveryOutcome RunDiscoveryChain(const config::Config& cfg, std::string& crawlerArg,
                                   discovery::PageGate& gate) {
  DiscoveryOutcome out;
  // Only the wget path ends without a map; an empty map is a map and is kept as it is.
  std::optional<discovery::MetricsMap> metrics;
  // Where the start address lands, learnt once when the first of our own methods needs it:
  // every method then knows the site's hosts, and the redirect is announced once.
  std::optional<discovery::SiteStart> start;
  auto site_start = [&]() -> const discovery::SiteStart& {
    if (!start) {
      start = discovery::ResolveStart(cfg.BaseURL);
      warnOfLoginStart(cfg, *start);
    }
    return *start;
  };

  if (cfg.InfoMode) console::Debug("Starting discovery phase using method: " + crawlerArg);

  if (crawlerArg == "screamingfrog") {
    if (cfg.InfoMode) console::Debug("Launching Screaming Frog...");
    auto sf = discovery::DiscoverScreamingFrog(cfg);
    // After an interrupt every method fails at once (its tool is not started, its fetches
    // abort): no failure is reported and no fallback tried; the caller sees the interrupt.
    if (platform::Interrupted()) return out;
    if (!sf) {
      console::Warn("Screaming Frog failed: " + sf.error().Message + ". Falling back to auto...");
      crawlerArg = "auto";
    } else {
      for (const auto& [url, _] : *sf) out.URLs.push_back(url);
      out.URLs = gate.Keep(std::move(out.URLs));
      metrics = std::move(*sf);
      out.Method = "screamingfrog";
    }
  }

  if (crawlerArg == "crawler") {
    if (cfg.InfoMode) console::Debug("Launching native crawler...");
    auto crawl = discovery::DiscoverCrawler(cfg, site_start(), gate);
    if (platform::Interrupted()) return out;
    if (!crawl) {
      console::Warn("Native crawler failed: " + crawl.error().Message +
                    ". Falling back to auto...");
      crawlerArg = "auto";
    } else {
      out.URLs = std::move(crawl->URLs);
      metrics = std::move(crawl->Metrics);
      out.Method = "crawler";
    }
  }

  if (crawlerArg != "screamingfrog" && crawlerArg != "crawler") {
    if (cfg.InfoMode) console::Debug("Launching Sitemap parser...");
    auto sitemap =
        discovery::DiscoverSitemap(cfg.BaseURL, site_start(), gate.Sitemaps(cfg.BaseURL));
    if (platform::Interrupted()) return out;
    if (sitemap) {
      console::Ok("Sitemap discovered " + std::to_string(sitemap->URLs.size()) + " URL(s)");
      sitemap->URLs = gate.Keep(std::move(sitemap->URLs));
      cap(sitemap->URLs, cfg.MaxURLs);
      metrics = discovery::EnrichWithHTTP(sitemap->URLs, cfg);
      out.URLs = std::move(sitemap->URLs);
      out.Method = sitemap->Label;
      out.Encoded = sitemap->Encoded;
    } else {
      console::Warn("No usable sitemap — trying native crawler...");
      auto crawl = discovery::DiscoverCrawler(cfg, site_start(), gate);
      if (platform::Interrupted()) return out;
      if (crawl) {
        out.URLs = std::move(crawl->URLs);
        metrics = std::move(crawl->Metrics);
        out.Method = "crawler";
      } else {
        console::Warn("Native crawler failed: " + crawl.error().Message +
                      ". Trying wget spider...");
        auto wget = discovery::DiscoverWget(cfg, site_start());
        out.URLs = gate.Keep(std::move(wget.URLs));
        if (wget.Failure) console::Warn("wget discovery failed: " + wget.Failure->Message);
        out.Method = "spider";
      }
    }
  }

  if (platform::Interrupted()) return out;

  cap(out.URLs, cfg.MaxURLs);
  out.LeftOut = gate.LeftOutCounts();
  if (out.LeftOut.Total() > 0) {
    console::Info("Left out " + std::to_string(out.LeftOut.Total()) +
                  " URL(s) found: " + out.LeftOut.Text());
  }
  // Nothing found is audited as the base URL, unless the gate leaves that out too.
  if (out.URLs.empty() && !gate.Peek(cfg.BaseURL)) {
    out.URLs = {cfg.BaseURL};
    out.Encoded = false;
  }
  if (!metrics) metrics = discovery::EnrichWithHTTP(out.URLs, cfg);
  out.Metrics = std::move(*metrics);
  EncodeAddresses(out);
  return out;
}

}  // namespace kwa::pipeline
