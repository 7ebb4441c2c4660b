#pragma once
/// The one gate every discovered URL passes before it may be audited: the --include and
/// --exclude expressions, then, with --robots, the robots.txt of the URL's origin. It counts
/// each URL left out once, per reason, and in info mode prints it with its reason.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/robots.h"
#include "discovery/url_filter.h"

namespace kwa::discovery {

class PageGate {
 public:
  /// The robots.txt rules of an origin ("scheme://host[:port]"), fetched once per origin.
  using RobotsSource = std::function<RobotsRules(const std::string& origin)>;

  /// Keeps every URL.
  PageGate() = default;
  /// Filters by `filter`; with `robots` also by each origin's robots.txt, fetched with the
  /// discovery client (FetchRobots). `info` prints each URL left out.
  PageGate(UrlFilter filter, bool robots, bool info);
  /// The same with robots.txt rules from `robots` (none: robots.txt is not read).
  PageGate(UrlFilter filter, RobotsSource robots, bool info);

  /// Nothing when `url` is kept, else why not. A URL left out is counted and printed on its
  /// first check only.
  std::optional<LeftOutReason> Check(const std::string& url);

  /// The same without counting or printing anything.
  std::optional<LeftOutReason> Peek(const std::string& url);

  /// `urls` without those left out, in their order.
  std::vector<std::string> Keep(std::vector<std::string> urls);

  /// The "Sitemap:" lines of the robots.txt of `url`'s origin; none without robots.txt rules.
  std::vector<std::string> Sitemaps(const std::string& url);

  const LeftOut& LeftOutCounts() const { return leftOut_; }
  bool ReadsRobots() const { return static_cast<bool>(robots_); }

 private:
  const RobotsRules* rulesFor(const std::string& url);

  UrlFilter filter_;
  RobotsSource robots_;
  bool info_ = false;
  std::unordered_map<std::string, RobotsRules> byOrigin_;
  std::unordered_set<std::string> counted_;
  LeftOut leftOut_;
};

/// The rules of `origin`'s robots.txt, fetched with the discovery client: a 2xx answer is
/// read; a 4xx one means no rules; a server error or no answer disallows everything, with a
/// warning that says so (RFC 9309).
RobotsRules FetchRobots(const std::string& origin);

}  // namespace kwa::discovery
