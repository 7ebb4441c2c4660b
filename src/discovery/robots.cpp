#include "discovery/robots.h"

#include <algorithm>

#include "discovery/url.h"
#include "platform/text.h"

namespace kwa::discovery {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

/// Spaces and tabs around a value; robots.txt knows no other white space inside a line.
std::string_view trimBlanks(std::string_view s) {
  return platform::Trim(s, " \t");
}

/// The product token a user-agent value starts with: letters, "_" and "-" (RFC 9309), so
/// "Name/1.0" names "Name".
std::string_view leadingToken(std::string_view value) {
  size_t n = 0;
  while (n < value.size()) {
    char c = value[n];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-')) break;
    ++n;
  }
  return value.substr(0, n);
}

/// A rule pattern in the form paths are compared in; one that starts with neither "/" nor
/// "*" is read as starting at the root, as most crawlers do. A run of "*" means what one
/// does and is written as one, and the pattern is cut at kMaxRobotsPattern bytes: each check
/// costs the pattern's length times the path's, and a pattern of 500,000 "*" would make every
/// check of the site take seconds.
std::string rulePattern(std::string_view value) {
  std::string p;
  for (char c : NormalizeRobotsText(value)) {
    if (c == '*' && !p.empty() && p.back() == '*') continue;
    p += c;
  }
  if (!p.empty() && p.front() != '/' && p.front() != '*') p.insert(0, "/");
  if (p.size() > kMaxRobotsPattern) p.resize(kMaxRobotsPattern);
  return p;
}

/// `url` as the URL parser reads it before parsing: without control characters and spaces at
/// its ends and without any tab or line break inside ("https:/<TAB>/h/p" is "https://h/p").
std::string asParsed(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::string NormalizeRobotsText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      int hi = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
      int lo = hi >= 0 ? hexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        out += "%25";
        continue;
      }
      auto decoded = static_cast<unsigned char>(hi * 16 + lo);
      if (unreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        appendEscape(out, decoded);
      }
      i += 2;
    } else if (c <= 0x20 || c >= 0x7F) {
      appendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool RobotsPatternMatches(std::string_view pattern, std::string_view path) {
  // The set of path positions the pattern read so far can end at, kept sorted and unique.
  // A "*" opens every position from the smallest on, so the set never needs backtracking and
  // the cost stays pattern length times path length.
  std::vector<size_t> at{0};
  std::vector<size_t> next;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '$' && i + 1 == pattern.size()) {
      return std::find(at.begin(), at.end(), path.size()) != at.end();
    }
    next.clear();
    if (c == '*') {
      for (size_t p = at.front(); p <= path.size(); ++p) next.push_back(p);
    } else {
      for (size_t p : at) {
        if (p < path.size() && path[p] == c) next.push_back(p + 1);
      }
    }
    if (next.empty()) return false;
    at.swap(next);
  }
  return true;
}

namespace {

/// Where the authority of an absolute URL ends (the start of its path, query or fragment),
/// found by plain text so that a URL a strict parser refuses (a space in its path, say)
/// is still judged; npos when `url` has no "://".
size_t authorityEnd(std::string_view url, size_t& authorityStart) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string_view::npos;
  authorityStart = sep + 3;
  size_t end = url.find_first_of("/?#", authorityStart);
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::optional<std::string> RobotsOrigin(std::string_view url) {
  // The host is the one the URL parser reads, the parser every fetch goes through: an
  // origin read from the text alone could name another host than the page's.
  const std::string text = asParsed(url);
  auto parsed = ParsedURL::Parse(text);
  if (!parsed || parsed->Host().empty()) return std::nullopt;
  size_t start = 0;
  if (authorityEnd(text, start) == std::string_view::npos) return std::nullopt;
  return platform::AsciiLower(std::string_view(text).substr(0, start)) +
         platform::AsciiLower(parsed->Host());
}

std::string RobotsPath(std::string_view raw) {
  const std::string text = asParsed(raw);
  const std::string_view url = text;
  size_t start = 0;
  size_t end = authorityEnd(url, start);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string path = NormalizeRobotsText(rest);
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return path;
}

RobotsRules RobotsRules::DisallowAll() {
  RobotsRules r;
  r.disallowAll_ = true;
  return r;
}

RobotsRules RobotsRules::Parse(std::string_view text, std::string_view token) {
  if (text.size() > kMaxRobotsBytes) text = text.substr(0, kMaxRobotsBytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string want = platform::AsciiLower(token);

  RobotsRules out;
  std::vector<RobotsRule> ours, anyone;
  bool oursSeen = false;
  // The group being read: which agents its user-agent lines named, and whether the last
  // line that counted was a user-agent line (then the next one joins the same group).
  bool forUs = false, forAnyone = false, inAgentLines = false;

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key = platform::AsciiLower(trimBlanks(line.substr(0, colon)));
    const std::string_view value = trimBlanks(line.substr(colon + 1));

    if (key == "user-agent") {
      if (!inAgentLines) forUs = forAnyone = false;
      inAgentLines = true;
      if (value == "*") {
        forAnyone = true;
      } else if (std::string_view name = leadingToken(value);
                 !name.empty() && platform::AsciiLower(name) == want) {
        forUs = oursSeen = true;
      }
    } else if (key == "allow" || key == "disallow") {
      inAgentLines = false;
      // An empty Disallow allows everything, which is what no rule does as well.
      if (value.empty()) continue;
      RobotsRule rule{rulePattern(value), key == "allow"};
      if (forUs) ours.push_back(rule);
      if (forAnyone) anyone.push_back(std::move(rule));
    } else if (key == "sitemap") {
      if (!value.empty()) out.sitemaps_.emplace_back(value);
    }
  }
  out.rules_ = oursSeen ? std::move(ours) : std::move(anyone);
  return out;
}

bool RobotsRules::Allowed(std::string_view path) const {
  if (disallowAll_) return false;
  // The robots.txt itself is always allowed.
  if (path == "/robots.txt") return true;
  size_t best = 0;
  bool matched = false, allow = true;
  for (const auto& rule : rules_) {
    const size_t length = rule.Pattern.size();
    if (matched && length < best) continue;
    if (matched && length == best && (allow || !rule.Allow)) continue;
    if (!RobotsPatternMatches(rule.Pattern, path)) continue;
    allow = (matched && length == best) ? (allow || rule.Allow) : rule.Allow;
    best = length;
    matched = true;
  }
  return allow;
}

}  // namespace kwa::discovery
