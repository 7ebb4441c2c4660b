#include "discovery/page_gate.h"

#include "discovery/fetch.h"
#include "platform/console.h"

namespace kwa::discovery {
RobotsRules FetchRobots(const std::string& origin) {
  const std::string url = origin + "/robots.txt";
  auto got = Client().Get(url);
  if (got && got->Status >= 200 && got->Status <= 299) {
    return RobotsRules::Parse(got->Body, kProductToken);
  }
  if (got && got->Status >= 400 && got->Status <= 499) return RobotsRules();
  // A site whose robots.txt cannot be read cannot say what it allows; RFC 9309 asks for the
  // safe reading.
  console::Warn("Could not read " + url + " (" +
                (got ? "status " + std::to_string(got->Status) : got.error().Message) +
                "); every page on " + origin + " is taken as disallowed.");
  return RobotsRules::DisallowAll();
}

PageGate::PageGate(UrlFilter filter, bool robots, bool info)
    : PageGate(std::move(filter), robots ? RobotsSource(&FetchRobots) : RobotsSource(), info) {}

PageGate::PageGate(UrlFilter filter, RobotsSource robots, bool info)
    : filter_(std::move(filter)), robots_(std::move(robots)), info_(info) {}

const RobotsRules* PageGate::rulesFor(const std::string& url) {
  if (!robots_) return nullptr;
  auto origin = RobotsOrigin(url);
  if (!origin) return nullptr;
  auto it = byOrigin_.find(*origin);
  if (it == byOrigin_.end()) it = byOrigin_.emplace(*origin, robots_(*origin)).first;
  return &it->second;
}

std::optional<LeftOutReason> PageGate::Peek(const std::string& url) {
  if (auto reason = filter_.Check(url)) return reason;
  if (!robots_) return std::nullopt;
  // An address without an origin has no robots.txt to ask: it cannot be shown allowed.
  const RobotsRules* rules = rulesFor(url);
  if (rules == nullptr || !rules->Allowed(RobotsPath(url))) return LeftOutReason::kRobots;
  return std::nullopt;
}

std::optional<LeftOutReason> PageGate::Check(const std::string& url) {
  std::optional<LeftOutReason> reason = Peek(url);
  if (reason && counted_.insert(url).second) {
    leftOut_.Add(*reason);
    if (info_) console::Debug("Left out (" + std::string(LeftOutText(*reason)) + "): " + url);
  }
  return reason;
}

std::vector<std::string> PageGate::Keep(std::vector<std::string> urls) {
  if (filter_.KeepsEverything() && !robots_) return urls;
  std::vector<std::string> kept;
  kept.reserve(urls.size());
  for (auto& u : urls) {
    if (!Check(u)) kept.push_back(std::move(u));
  }
  return kept;
}

std::vector<std::string> PageGate::Sitemaps(const std::string& url) {
  const RobotsRules* rules = rulesFor(url);
  return rules ? rules->Sitemaps() : std::vector<std::string>();
}

}  // namespace kwa::discovery
