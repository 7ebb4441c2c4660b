#include "config/session.h"

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"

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
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

/// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

/// Why a header or cookie value cannot be sent, or "" when it can. A line break would let a
/// value smuggle another header into the request, a NUL cuts it short in every tool written
/// in C, other control characters are refused by browsers and rewritten by JSON writers
/// (which would then print the secret in a spelling we do not mask), and bytes that are not
/// UTF-8 cannot be handed to the JSON-reading tools at all. A header value may hold a TAB
/// (HTTP allows it between words); a cookie value may not, nor a ";", which would start
/// another cookie.
std::string valueProblem(std::string_view value, bool cookie) {
  if (!isUtf8(value)) return "the value is not UTF-8 text";
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') return "the value holds a line break";
    if ((u < 0x20 && !(c == '\t' && !cookie)) || u == 0x7F) {
      return "the value holds a control character";
    }
    if (cookie && c == ';') return "the value holds a \";\"";
  }
  return "";
}

/// The parts of an absolute address a cookie or header choice needs.
struct Target {
  std::string Scheme;  ///< lower case
  std::string Host;    ///< lower case, no port
  std::string Path;    ///< "/" at least
};

std::optional<Target> targetOf(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Target t;
  t.Scheme = platform::AsciiLower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  t.Host = HostName(authority);
  if (t.Host.empty()) return std::nullopt;
  std::string_view path = rest.substr(end);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  t.Path = path.empty() ? "/" : std::string(path);
  return t;
}

/// RFC 6265's path match: the cookie's path is the request's, or a prefix of it ending at "/".
bool pathMatches(std::string_view cookiePath, std::string_view requestPath) {
  if (cookiePath.empty() || cookiePath == "/" || cookiePath == requestPath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

bool Contains(const SiteHosts& hosts, std::string_view host) {
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

std::string hostWithoutPort(std::string_view host) {
  return HostName(host);
}

/// The cookies of a cookies.txt text; `name` is how errors call the file.
Result<std::vector<SessionCookie>> parseCookieFile(std::string_view text, const std::string& name,
                                                   std::time_t now) {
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
    auto fields = platform::Split(line, '\t');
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
    c.Domain = platform::AsciiLower(fields[0]);
    while (c.Domain.starts_with('.')) c.Domain.erase(0, 1);
    int sub = flag(fields[1]);
    int secure = flag(fields[3]);
    if (c.Domain.empty()) return Fail(place + ": the cookie has no domain");
    if (sub < 0 || secure < 0) {
      return Fail(place + ": the second and fourth fields must be TRUE or FALSE");
    }
    c.IncludeSubdomains = sub == 1 || fields[0].starts_with('.');
    c.Path = fields[2].empty() ? "/" : std::string(fields[2]);
    c.Secure = secure == 1;
    c.Name = std::string(fields[5]);
    c.Value = std::string(fields[6]);
    if (c.Name.empty() || !isToken(c.Name)) return Fail(place + ": the cookie has no valid name");
    if (std::string why = valueProblem(c.Value, true); !why.empty())
      return Fail(place + ": " + why);
    // The domain and path are written into other tools' files and protocol calls: the same
    // rules as a value keep them to one line of text.
    if (!valueProblem(c.Domain, true).empty() || !valueProblem(c.Path, true).empty() ||
        c.Domain.find_first_of(" /\\") != std::string::npos) {
      return Fail(place + ": the cookie's domain or path is not valid");
    }
    // Some browser exports write the expiry with a fraction of a second, which is dropped.
    std::string_view expiry = fields[4];
    if (auto dot = expiry.find('.');
        dot != std::string_view::npos && dot > 0 &&
        expiry.find_first_not_of("0123456789", dot + 1) == std::string_view::npos) {
      expiry = expiry.substr(0, dot);
    }
    int64_t expires = 0;
    if (expiry.empty() || expiry.size() > 18 ||
        expiry.find_first_not_of("0123456789") != std::string_view::npos) {
      return Fail(place + ": the fifth field (expiry) must be a number of seconds");
    }
    for (char d : expiry) expires = expires * 10 + (d - '0');
    c.Expires = expires;
    // An expiry of 0 is a session cookie, sent; any other time already past is gone.
    if (expires != 0 && expires <= static_cast<int64_t>(now)) continue;
    cookies.push_back(std::move(c));
  }
  return cookies;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

/// How a JSON writer may spell a string's characters.
struct JsonStyle {
  bool Slash = false;  ///< "/" as "\/" (PHP, some Java writers)
  bool HTML = false;   ///< "<", ">" and "&" as \u escapes (Lighthouse's report page)
  bool Upper = false;  ///< upper-case hexadecimal digits in \u escapes
  bool Ascii = false;  ///< every character past ASCII as \u escapes (Python's default)
};

void appendEscape(std::string& out, uint32_t unit, bool upper) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

/// `value` as the inside of a JSON string written in `style`. Quotes, backslashes and the
/// control characters with a short form are written as JSON.stringify writes them.
std::string jsonSpelling(std::string_view value, JsonStyle style) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (u < 0x20) {
      appendEscape(out, u, style.Upper);
    } else if (c == '/' && style.Slash) {
      out += "\\/";
    } else if (style.HTML && (c == '<' || c == '>' || c == '&')) {
      appendEscape(out, u, style.Upper);
    } else if (u >= 0x80 && style.Ascii) {
      // Values are checked UTF-8, so a lead byte has its continuation bytes.
      const size_t len = (u >> 5) == 0x6 ? 2 : (u >> 4) == 0xE ? 3 : 4;
      if (i + len > value.size()) return out;
      uint32_t cp = len == 2 ? (u & 0x1F) : len == 3 ? (u & 0x0F) : (u & 0x07);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (value[i + k] & 0x3F);
      i += len - 1;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        appendEscape(out, 0xD800 + (cp >> 10), style.Upper);
        appendEscape(out, 0xDC00 + (cp & 0x3FF), style.Upper);
      } else {
        appendEscape(out, cp, style.Upper);
      }
    } else {
      out += c;
    }
  }
  return out;
}

/// The spellings a value may take in a JSON string or an HTML page besides its own, without
/// repeats.
std::vector<std::string> spellings(const std::string& value) {
  std::vector<std::string> out = {value};
  auto add = [&out](std::string s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  for (int bits = 0; bits < 16; ++bits) {
    add(jsonSpelling(value, {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0}));
  }
  std::string html;
  for (char c : value) {  // HTML text and attributes
    if (c == '&')
      html += "&amp;";
    else if (c == '<')
      html += "&lt;";
    else if (c == '>')
      html += "&gt;";
    else if (c == '"')
      html += "&quot;";
    else if (c == '\'')
      html += "&#39;";
    else
      html += c;
  }
  add(std::move(html));
  return out;
}

constexpr std::string_view kMask = "****";
/// Shorter values are not searched for: "1" or "on" would mask ordinary text everywhere.
constexpr size_t kMinScrubbed = 4;

}  // namespace

std::string HostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    return platform::AsciiLower(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  auto colon = host.find(':');
  return platform::AsciiLower(colon == std::string_view::npos ? host : host.substr(0, colon));
}

Result<Session> Session::FromFlags(const std::vector<std::string>& headers,
                                   const std::vector<std::string>& cookies,
                                   const std::string& cookieFile, std::time_t now) {
  Session s;
  for (size_t i = 0; i < headers.size(); ++i) {
    const std::string place = "--header #" + std::to_string(i + 1);
    std::string_view h = headers[i];
    auto colon = h.find(':');
    if (colon == std::string_view::npos) {
      return Fail(place + ": expected \"Name: value\" (no colon found)");
    }
    std::string_view name = Trim(h.substr(0, colon));
    if (!isToken(name)) return Fail(place + ": the header name is empty or not a valid name");
    std::string_view value = Trim(h.substr(colon + 1));
    if (std::string why = valueProblem(value, false); !why.empty()) return Fail(place + ": " + why);
    s.headers_.push_back({std::string(name), std::string(value)});
  }
  for (size_t i = 0; i < cookies.size(); ++i) {
    const std::string place = "--cookie #" + std::to_string(i + 1);
    std::string_view c = cookies[i];
    auto eq = c.find('=');
    if (eq == std::string_view::npos) return Fail(place + ": expected \"name=value\" (no \"=\")");
    std::string_view name = Trim(c.substr(0, eq));
    if (!isToken(name)) return Fail(place + ": the cookie name is empty or not a valid name");
    std::string_view value = Trim(c.substr(eq + 1));
    if (std::string why = valueProblem(value, true); !why.empty()) return Fail(place + ": " + why);
    SessionCookie cookie;
    cookie.Name = std::string(name);
    cookie.Value = std::string(value);
    s.cookies_.push_back(std::move(cookie));
  }
  if (!cookieFile.empty()) {
    auto text = platform::ReadFile(cookieFile);
    if (!text) return Fail("--cookies " + cookieFile + ": " + text.error().Message);
    auto parsed = parseCookieFile(*text, cookieFile, now);
    if (!parsed) return std::unexpected(parsed.error());
    for (auto& c : *parsed) s.cookies_.push_back(std::move(c));
    s.cookieFile_ = cookieFile;
  }
  return s;
}

bool CookieDomainMatches(std::string_view domain, bool includeSubdomains, std::string_view host) {
  while (domain.starts_with('.')) domain.remove_prefix(1);
  const std::string d = hostWithoutPort(domain);
  const std::string h = hostWithoutPort(host);
  if (d.empty() || h.empty()) return false;
  if (h == d) return true;
  return includeSubdomains && h.size() > d.size() && h.ends_with(d) &&
         h[h.size() - d.size() - 1] == '.';
}

Session Session::ForSite(const SiteHosts& hosts) const {
  Session s;
  s.headers_ = headers_;
  s.cookieFile_ = cookieFile_;
  for (const auto& h : hosts) {
    std::string name = HostName(h);
    if (!name.empty() && !Contains(s.hosts_, name)) s.hosts_.push_back(std::move(name));
  }
  for (const auto& c : cookies_) {
    const bool covered =
        c.Domain.empty() || std::any_of(s.hosts_.begin(), s.hosts_.end(), [&](const auto& h) {
          return CookieDomainMatches(c.Domain, c.IncludeSubdomains, h);
        });
    if (covered) s.cookies_.push_back(c);
  }
  return s;
}

Session Session::ForSite(std::string_view host) const {
  return ForSite(SiteHosts{HostName(host)});
}

bool Session::OnSite(std::string_view url) const {
  auto target = targetOf(url);
  return target && Contains(hosts_, target->Host);
}

Session Session::ForRequest(std::string_view url) const {
  Session s;
  auto target = targetOf(url);
  if (!target) return s;
  const bool site = Contains(hosts_, target->Host);
  if (site) s.headers_ = headers_;
  for (const auto& c : cookies_) {
    if (c.Domain.empty()) {
      if (site) s.cookies_.push_back(c);
      continue;
    }
    if (!CookieDomainMatches(c.Domain, c.IncludeSubdomains, target->Host)) continue;
    if (!pathMatches(c.Path, target->Path)) continue;
    if (c.Secure && target->Scheme != "https") continue;
    s.cookies_.push_back(c);
  }
  return s;
}

size_t Session::FileCookieCount() const {
  return static_cast<size_t>(std::count_if(cookies_.begin(), cookies_.end(),
                                           [](const auto& c) { return !c.Domain.empty(); }));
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
  for (const auto& h : RevealHeaders()) out.push_back(h.Name + ": " + h.Value);
  return out;
}

std::vector<std::string> Session::RevealPlainHeaderLines() const {
  std::vector<std::string> out;
  for (const auto& h : headers_) out.push_back(h.Name + ": " + h.Value);
  return out;
}

std::vector<std::string> Session::RevealCookiePairs() const {
  std::vector<std::string> out;
  for (const auto& c : cookies_) out.push_back(c.Name + "=" + c.Value);
  return out;
}

std::string Session::RevealCookieFile() const {
  std::string text = "# Netscape HTTP Cookie File\n";
  auto line = [&text](const std::string& domain, bool sub, const SessionCookie& c) {
    text += (sub ? "." : "") + domain + "\t" + (sub ? "TRUE" : "FALSE") + "\t" + c.Path + "\t" +
            (c.Secure ? "TRUE" : "FALSE") + "\t0\t" + c.Name + "\t" + c.Value + "\n";
  };
  for (const auto& c : cookies_) {
    if (!c.Domain.empty()) {
      line(c.Domain, c.IncludeSubdomains, c);
      continue;
    }
    // A --cookie belongs to the site's hosts alone, not to their sub-domains.
    for (const auto& host : hosts_) line(host, false, c);
  }
  return text;
}

std::vector<std::string> Session::SecretValues() const {
  std::vector<std::string> out;
  for (const auto& h : headers_) out.push_back(h.Value);
  for (const auto& c : cookies_) out.push_back(c.Value);
  // A header such as "Authorization: Bearer abc" is also masked by its last word alone,
  // which tools echo on their own ("token abc").
  for (const auto& h : headers_) {
    auto space = h.Value.rfind(' ');
    if (space != std::string::npos) out.push_back(h.Value.substr(space + 1));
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
    out += h.Name + ": " + std::string(kMask);
  }
  for (const auto& c : cookies_) {
    if (!out.empty()) out += "; ";
    out += "Cookie " + c.Name + "=" + std::string(kMask);
    if (!c.Domain.empty()) out += " (" + c.Domain + ")";
  }
  return out.empty() ? "none" : out;
}

std::string Scrub(std::string_view text, const Session& session) {
  std::string out(text);
  for (const auto& value : session.SecretValues()) {
    if (value.size() < kMinScrubbed) continue;
    for (const auto& spelling : spellings(value)) replaceAll(out, spelling, kMask);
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
