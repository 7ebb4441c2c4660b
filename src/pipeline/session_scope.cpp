#include "pipeline/session_scope.h"

#include "discovery/fetch.h"
#include "discovery/url.h"
#include "pipeline/skip.h"
#include "platform/console.h"

namespace kwa::pipeline {

config::SiteHosts StartHosts(const std::string& baseURL) {
  auto host = discovery::HostOf(baseURL);
  if (!host || host->empty()) return {};
  return {config::HostName(*host)};
}

void BeginSiteSession(config::Config& cfg, const config::Session& all) {
  const config::SiteHosts hosts = StartHosts(cfg.BaseURL);
  cfg.Session = all.ForSite(hosts);
  discovery::UseSession(all, hosts);
}

std::vector<std::string> PagesWithoutSession(const config::Session& session,
                                             const std::vector<std::string>& pages) {
  std::vector<std::string> out;
  if (session.empty()) return out;
  for (const auto& url : pages) {
    if (!session.OnSite(url)) out.push_back(url);
  }
  return out;
}

void BindSiteSession(config::Config& cfg, const config::Session& all,
                     const std::vector<std::string>& pages) {
  if (all.empty()) return;
  config::SiteHosts hosts = discovery::CurrentSession().Hosts();
  if (hosts.size() < 2) {
    // Discovery did not learn where the start page lands (a page list, a resumed run, a
    // start that stays on its host): one fetch tells.
    (void)discovery::ResolveStart(cfg.BaseURL);
    hosts = discovery::CurrentSession().Hosts();
  }
  if (hosts.empty()) hosts = StartHosts(cfg.BaseURL);
  cfg.Session = all.ForSite(hosts);
  std::string names;
  for (const auto& h : hosts) names += (names.empty() ? "" : ", ") + h;
  if (!all.CookieFileName().empty() && cfg.Session.FileCookieCount() == 0) {
    console::Warn("--cookies " + all.CookieFileName() + " holds no unexpired cookie for " + names +
                  ": none of its cookies is sent.");
  }
  const auto elsewhere = PagesWithoutSession(cfg.Session, pages);
  if (!elsewhere.empty()) {
    console::Warn(std::to_string(elsewhere.size()) + " page(s) on other hosts than the site's (" +
                  names + ") are audited without the session, e.g. " + elsewhere.front());
  }
}

std::vector<std::string> UnscopedHeaderWarnings(const RunFlags& flags) {
  std::vector<std::string> lines;
  // A --discover-only run audits nothing: no audit tool gets the session.
  if (!flags.Session.HasHeaders() || flags.DiscoverOnly) return lines;
  const SkipSet skip = ParseSkip(flags.SkipTools);
  if (skip.count("sitespeed") == 0) {
    lines.push_back(
        "sitespeed.io cannot limit --header to the site: it sends the headers to every host a "
        "page loads from. Leave it out with --skip sitespeed if they must stay on the site.");
  }
  for (const auto& line : lines) console::Warn(line);
  return lines;
}

}  // namespace kwa::pipeline
