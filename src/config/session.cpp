#include "config/session.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/files.h"

namespace kwa::config {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

/// A header name is an HTTP token: letters, digits and a few marks, nothing else.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

/// A value may hold no line break: one would let a header smuggle another into the request.
bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string HostWithoutPort(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    return platform::AsciiLower(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  auto colon = host.find(':');
  return platform::AsciiLower(colon == std::string_view::npos ? host : host.substr(0, colon));
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

/// The cookies of a cookies.txt text; `name` is how errors call the file.
Result<std::vector<SessionCookie>> ParseCookieFile(std::string_view text, const std::string& name) {
  std::vector<SessionCookie> cookies;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // curl marks HttpOnly cookies with this prefix on an otherwise normal line.
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.starts_with(kHttpOnly)) {
      line.remove_prefix(kHttpOnly.size());
    } else if (Trim(line).empty() || line.front() == '#') {
      continue;
    }
    const std::string place = name + ":" + std::to_string(lineNo);
    auto fields = SplitTabs(line);
    if (fields.size() != 7) {
      return Fail(place + ": not a cookie line (expected 7 tab-separated fields, found " +
                  std::to_string(fields.size()) + ")");
    }
    auto flag = [](std::string_view f) -> int {
      if (f == "TRUE") return 1;
      if (f == "FALSE") return 0;
      return -1;
    };
    SessionCookie c;
    c.domain = platform::AsciiLower(fields[0]);
    while (c.domain.starts_with('.')) c.domain.erase(0, 1);
    int sub = flag(fields[1]);
    int secure = flag(fields[3]);
    if (c.domain.empty()) return Fail(place + ": the cookie has no domain");
    if (sub < 0 || secure < 0) {
      return Fail(place + ": the second and fourth fields must be TRUE or FALSE");
    }
    c.includeSubdomains = sub == 1 || fields[0].starts_with('.');
    c.path = fields[2].empty() ? "/" : std::string(fields[2]);
    c.secure = secure == 1;
    c.name = std::string(fields[5]);
    c.value = std::string(fields[6]);
    if (c.name.empty() || !IsToken(c.name)) return Fail(place + ": the cookie has no valid name");
    cookies.push_back(std::move(c));
  }
  return cookies;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

/// The spellings a value may take in a JSON string or an HTML page besides its own.
std::vector<std::string> Spellings(const std::string& value) {
  std::vector<std::string> out = {value};
  auto escaped = [&](auto map) {
    std::string s;
    for (char c : value) s += map(c);
    if (s != value) out.push_back(std::move(s));
  };
  escaped([](char c) -> std::string {  // JSON
    if (c == '"') return "\\\"";
    if (c == '\\') return "\\\\";
    if (c == '/') return "\\/";
    return std::string(1, c);
  });
  escaped([](char c) -> std::string {  // HTML text and attributes
    if (c == '&') return "&amp;";
    if (c == '<') return "&lt;";
    if (c == '>') return "&gt;";
    if (c == '"') return "&quot;";
    if (c == '\'') return "&#39;";
    return std::string(1, c);
  });
  escaped([](char c) -> std::string {  // JSON inside a <script>, as Lighthouse embeds it
    if (c == '<') return "\\u003c";
    if (c == '>') return "\\u003e";
    if (c == '&') return "\\u0026";
    if (c == '"') return "\\\"";
    if (c == '\\') return "\\\\";
    return std::string(1, c);
  });
  return out;
}

constexpr std::string_view kMask = "****";
/// Shorter values are not searched for: "1" or "on" would mask ordinary text everywhere.
constexpr size_t kMinScrubbed = 4;

}  // namespace

Result<Session> Session::FromFlags(const std::vector<std::string>& headers,
                                   const std::vector<std::string>& cookies,
                                   const std::string& cookieFile) {
  Session s;
  for (size_t i = 0; i < headers.size(); ++i) {
    const std::string place = "--header #" + std::to_string(i + 1);
    std::string_view h = headers[i];
    auto colon = h.find(':');
    if (colon == std::string_view::npos) {
      return Fail(place + ": expected \"Name: value\" (no colon found)");
    }
    std::string_view name = Trim(h.substr(0, colon));
    if (!IsToken(name)) return Fail(place + ": the header name is empty or not a valid name");
    std::string_view value = Trim(h.substr(colon + 1));
    if (HasLineBreak(value)) return Fail(place + ": the value holds a line break");
    s.headers_.push_back({std::string(name), std::string(value)});
  }
  for (size_t i = 0; i < cookies.size(); ++i) {
    const std::string place = "--cookie #" + std::to_string(i + 1);
    std::string_view c = cookies[i];
    auto eq = c.find('=');
    if (eq == std::string_view::npos) return Fail(place + ": expected \"name=value\" (no \"=\")");
    std::string_view name = Trim(c.substr(0, eq));
    if (!IsToken(name)) return Fail(place + ": the cookie name is empty or not a valid name");
    std::string_view value = Trim(c.substr(eq + 1));
    if (HasLineBreak(value) || value.find(';') != std::string_view::npos) {
      return Fail(place + ": the value holds a line break or \";\"");
    }
    SessionCookie cookie;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    s.cookies_.push_back(std::move(cookie));
  }
  if (!cookieFile.empty()) {
    auto text = platform::ReadFile(cookieFile);
    if (!text) return Fail("--cookies " + cookieFile + ": " + text.error().message);
    auto parsed = ParseCookieFile(*text, cookieFile);
    if (!parsed) return std::unexpected(parsed.error());
    for (auto& c : *parsed) s.cookies_.push_back(std::move(c));
  }
  return s;
}

bool CookieDomainMatches(std::string_view domain, bool includeSubdomains, std::string_view host) {
  while (domain.starts_with('.')) domain.remove_prefix(1);
  const std::string d = HostWithoutPort(domain);
  const std::string h = HostWithoutPort(host);
  if (d.empty() || h.empty()) return false;
  if (h == d) return true;
  return includeSubdomains && h.size() > d.size() && h.ends_with(d) &&
         h[h.size() - d.size() - 1] == '.';
}

Session Session::ForSite(std::string_view host) const {
  // A site is named with or without "www." and most answer under both: a cookie of either
  // name is the site's.
  std::string bare = HostWithoutPort(host);
  if (bare.starts_with("www.")) bare.erase(0, 4);
  const std::string www = "www." + bare;
  Session s;
  s.headers_ = headers_;
  for (const auto& c : cookies_) {
    if (c.domain.empty() || CookieDomainMatches(c.domain, c.includeSubdomains, bare) ||
        CookieDomainMatches(c.domain, c.includeSubdomains, www)) {
      s.cookies_.push_back(c);
    }
  }
  return s;
}

std::vector<SessionHeader> Session::RevealHeaders() const {
  std::vector<SessionHeader> out = headers_;
  if (cookies_.empty()) return out;
  std::string joined;
  for (const auto& p : RevealCookiePairs()) {
    if (!joined.empty()) joined += "; ";
    joined += p;
  }
  out.push_back({"Cookie", std::move(joined)});
  return out;
}

std::vector<std::string> Session::RevealHeaderLines() const {
  std::vector<std::string> out;
  for (const auto& h : RevealHeaders()) out.push_back(h.name + ": " + h.value);
  return out;
}

std::vector<std::string> Session::RevealPlainHeaderLines() const {
  std::vector<std::string> out;
  for (const auto& h : headers_) out.push_back(h.name + ": " + h.value);
  return out;
}

std::vector<std::string> Session::RevealCookiePairs() const {
  std::vector<std::string> out;
  for (const auto& c : cookies_) out.push_back(c.name + "=" + c.value);
  return out;
}

std::string Session::RevealCookieFile(std::string_view host) const {
  std::string text = "# Netscape HTTP Cookie File\n";
  std::string bare = HostWithoutPort(host);
  if (bare.starts_with("www.")) bare.erase(0, 4);
  // A --cookie is the site's: its host and sub-domains ("www." among them), or, for an IP
  // address, which has no sub-domains, that address alone.
  const bool numeric =
      bare.find_first_not_of("0123456789.") == std::string::npos || bare.starts_with('[');
  for (const auto& c : cookies_) {
    const std::string& domain = c.domain.empty() ? bare : c.domain;
    const bool sub = c.domain.empty() ? !numeric : c.includeSubdomains;
    text += (sub ? "." : "") + domain + "\t" + (sub ? "TRUE" : "FALSE") + "\t" + c.path + "\t" +
            (c.secure ? "TRUE" : "FALSE") + "\t0\t" + c.name + "\t" + c.value + "\n";
  }
  return text;
}

std::vector<std::string> Session::SecretValues() const {
  std::vector<std::string> out;
  for (const auto& h : headers_) out.push_back(h.value);
  for (const auto& c : cookies_) out.push_back(c.value);
  // A header such as "Authorization: Bearer abc" is also masked by its last word alone,
  // which tools echo on their own ("token abc").
  for (const auto& h : headers_) {
    auto space = h.value.rfind(' ');
    if (space != std::string::npos) out.push_back(h.value.substr(space + 1));
  }
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string Session::Masked() const {
  std::string out;
  for (const auto& h : headers_) {
    if (!out.empty()) out += "; ";
    out += h.name + ": " + std::string(kMask);
  }
  for (const auto& c : cookies_) {
    if (!out.empty()) out += "; ";
    out += "Cookie " + c.name + "=" + std::string(kMask);
    if (!c.domain.empty()) out += " (" + c.domain + ")";
  }
  return out.empty() ? "none" : out;
}

std::string Scrub(std::string_view text, const Session& session) {
  std::string out(text);
  for (const auto& value : session.SecretValues()) {
    if (value.size() < kMinScrubbed) continue;
    for (const auto& spelling : Spellings(value)) ReplaceAll(out, spelling, kMask);
  }
  return out;
}

Status ScrubFile(const std::string& path, const Session& session) {
  if (session.empty()) return {};
  auto text = platform::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  std::string clean = Scrub(*text, session);
  if (clean == *text) return {};
  return platform::WriteFileAtomic(path, clean, 0644);
}

}  // namespace kwa::config
