#include "audit/session_extension.h"

#include <nlohmann/json.hpp>

namespace kwa::audit {
namespace {

using nlohmann::json;

/// `text` with every RE2 meta character escaped.
std::string quoteMeta(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

json rule(int id, int priority, json headers, const std::string& pattern) {
  return {{"id", id},
          {"priority", priority},
          {"action", {{"type", "modifyHeaders"}, {"requestHeaders", std::move(headers)}}},
          // Every kind of request but the extension's own, to the site's hosts alone.
          {"condition",
           {{"regexFilter", pattern},
            {"resourceTypes",
             json::array({"main_frame", "sub_frame", "stylesheet", "script", "image", "font",
                          "object", "xmlhttprequest", "ping", "media", "websocket", "other"})}}}};
}

}  // namespace

std::string SiteHostsPattern(const config::SiteHosts& hosts) {
  std::string alternatives;
  for (const auto& host : hosts) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += quoteMeta(host);
  }
  return "^[a-z][a-z0-9+.-]*://(" + alternatives + ")(:[0-9]+)?[/?#]";
}

ExtensionFiles SessionExtension(const config::Session& session, bool cookies) {
  const json manifest = {
      {"manifest_version", 3},
      {"name", "audit session"},
      {"version", "1.0"},
      {"permissions", json::array({"declarativeNetRequest"})},
      {"host_permissions", json::array({"<all_urls>"})},
      {"declarative_net_request",
       {{"rule_resources",
         json::array({{{"id", "session"}, {"enabled", true}, {"path", "rules.json"}}})}}}};
  json rules = json::array();
  const auto& hosts = session.Hosts();
  if (hosts.empty()) return {manifest.dump(), rules.dump()};

  json headers = json::array();
  for (const auto& h : session.RevealPlainHeaders()) {
    headers.push_back({{"header", h.Name}, {"operation", "set"}, {"value", h.Value}});
  }
  std::string plain, all;
  if (cookies) {
    for (const auto& c : session.RevealCookies()) {
      const std::string pair = c.Name + "=" + c.Value;
      if (!c.Secure) plain += (plain.empty() ? "" : "; ") + pair;
      all += (all.empty() ? "" : "; ") + pair;
    }
  }
  const std::string pattern = SiteHostsPattern(hosts);
  json first = headers;
  if (!plain.empty())
    first.push_back({{"header", "Cookie"}, {"operation", "set"}, {"value", plain}});
  if (!first.empty()) rules.push_back(rule(1, 1, std::move(first), pattern));
  if (all != plain) {
    // Secure cookies never go over plain http: a rule of its own for https, of higher
    // priority, whose Cookie header replaces the first rule's there.
    json secure = headers;
    secure.push_back({{"header", "Cookie"}, {"operation", "set"}, {"value", all}});
    std::string https = pattern;
    https.replace(0, std::string_view("^[a-z][a-z0-9+.-]*").size(), "^https");
    rules.push_back(rule(2, 2, std::move(secure), https));
  }
  return {manifest.dump(), rules.dump()};
}

Result<platform::TempDir> WriteSessionExtension(const config::Session& session, bool cookies) {
  auto dir = platform::TempDir::Create("web_audit_session_ext_");
  if (!dir) return std::unexpected(dir.error());
  if (dir->Path().find(',') != std::string::npos) {
    return Fail("the temporary folder's name holds \",\"");
  }
  ExtensionFiles files = SessionExtension(session, cookies);
  for (const auto& [name, text] :
       {std::pair{"manifest.json", &files.Manifest}, std::pair{"rules.json", &files.Rules}}) {
    if (auto w = platform::WriteFile(platform::JoinPath({dir->Path(), name}), *text, 0600); !w) {
      return std::unexpected(w.error());
    }
  }
  return std::move(*dir);
}

}  // namespace kwa::audit
