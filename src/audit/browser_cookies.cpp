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
    if (c.Domain.empty()) {
      for (const auto& host : session.Hosts()) {
        out.push_back({{"name", c.Name},
                       {"value", c.Value},
                       {"url", scheme + "://" + host + "/"},
                       {"path", "/"}});
      }
      continue;
    }
    // Chromium sends a Secure cookie over plain http to a loopback host, which it trusts as
    // it trusts https: for a page served over http, a Secure cookie is not set at all.
    if (c.Secure && scheme != "https") continue;
    nlohmann::json cookie = {{"name", c.Name}, {"value", c.Value}, {"path", c.Path}};
    if (c.IncludeSubdomains) {
      cookie["domain"] = "." + c.Domain;
    } else {
      // An address, not a Domain attribute: the cookie stays on its one host.
      cookie["url"] = (c.Secure ? std::string("https") : scheme) + "://" + c.Domain + c.Path;
    }
    if (c.Secure) cookie["secure"] = true;
    if (c.Expires > 0) cookie["expires"] = static_cast<double>(c.Expires);
    out.push_back(std::move(cookie));
  }
  return out;
}

}  // namespace kwa::audit
