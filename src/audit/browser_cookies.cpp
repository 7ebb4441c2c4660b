#include "audit/browser_cookies.h"

#include "platform/text.h"

namespace kwa::audit {

nlohmann::json BrowserCookies(const config::Session& session, const std::string& pageURL) {
  std::string scheme = "http";
  if (auto sep = pageURL.find("://"); sep != std::string::npos) {
    scheme = platform::AsciiLower(pageURL.substr(0, sep));
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : session.RevealCookies()) {
    if (c.domain.empty()) {
      for (const auto& host : session.Hosts()) {
        out.push_back({{"name", c.name},
                       {"value", c.value},
                       {"url", scheme + "://" + host + "/"},
                       {"path", "/"}});
      }
      continue;
    }
    // Chromium sends a Secure cookie over plain http to a loopback host, which it trusts as
    // it trusts https: for a page served over http, a Secure cookie is not set at all.
    if (c.secure && scheme != "https") continue;
    nlohmann::json cookie = {{"name", c.name}, {"value", c.value}, {"path", c.path}};
    if (c.includeSubdomains) {
      cookie["domain"] = "." + c.domain;
    } else {
      // An address, not a Domain attribute: the cookie stays on its one host.
      cookie["url"] = (c.secure ? std::string("https") : scheme) + "://" + c.domain + c.path;
    }
    if (c.secure) cookie["secure"] = true;
    if (c.expires > 0) cookie["expires"] = static_cast<double>(c.expires);
    out.push_back(std::move(cookie));
  }
  return out;
}

}  // namespace kwa::audit
