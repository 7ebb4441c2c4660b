#pragma once
/// Where a run's login session may go: bound to each site's own hosts (the start address's
/// host and the host its start page lands on), said where it cannot be.

#include <string>
#include <vector>

#include "config/config.h"
#include "config/session.h"
#include "pipeline/site.h"

namespace kwa::pipeline {

/// The start address's host, as the first of the site's hosts.
config::SiteHosts StartHosts(const std::string& baseURL);

/// Before discovery: `cfg.Session` is the session bound to the start host, and discovery's
/// requests carry it from here on (the host the start page lands on joins when it is learnt).
void BeginSiteSession(config::Config& cfg, const config::Session& all);

/// Before the audit pass: the site's hosts are final (the start page is fetched once when
/// discovery did not learn where it lands), `cfg.Session` is bound to them, a --cookies
/// file with no cookie for them is named in a [WARN], and the pages on other hosts, which
/// are audited without the session, are said once.
void BindSiteSession(config::Config& cfg, const config::Session& all,
                     const std::vector<std::string>& pages);

/// The pages of `pages` that are audited without the session: those on no host of it.
/// Empty without a session.
std::vector<std::string> PagesWithoutSession(const config::Session& session,
                                             const std::vector<std::string>& pages);

/// Once at the start of a run with --header: a [WARN] for each audit tool that would send
/// the headers to other hosts than the site's (sitespeed.io, to every host a page loads
/// from), saying how to leave it out. Returns the lines' texts. (wget, a discovery fallback,
/// says so itself when it is about to run.)
std::vector<std::string> UnscopedHeaderWarnings(const RunFlags& flags);

}  // namespace kwa::pipeline
