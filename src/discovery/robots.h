#pragma once
/// robots.txt (RFC 9309): the rules of the groups that apply to our product token, matched
/// against the path and query of a URL, and the sitemaps the file lists.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwa::discovery {

/// Only this much of a robots.txt is read; RFC 9309 asks parsers to read at least 500 KiB.
inline constexpr size_t kMaxRobotsBytes = 512 * 1024;

/// The longest rule pattern kept, in bytes; a longer one is cut there (see RulePattern).
inline constexpr size_t kMaxRobotsPattern = 2048;

/// One Allow or Disallow line, its pattern already normalised (NormalizeRobotsText).
struct RobotsRule {
  std::string Pattern;
  bool Allow = false;
};

class RobotsRules {
 public:
  /// No rule at all: everything is allowed (no robots.txt, or one answered with a 4xx).
  RobotsRules() = default;
  /// Everything is disallowed: a robots.txt that could not be read because of the server
  /// (5xx, no answer), which RFC 9309 asks crawlers to take as a complete disallow.
  static RobotsRules DisallowAll();

  /// Reads `text` for the crawler whose product token is `token`. The groups naming the
  /// token (compared without letter case) are combined and used; only when there is none,
  /// the groups for "*" are. Never fails: lines that mean nothing are skipped.
  static RobotsRules Parse(std::string_view text, std::string_view token);

  /// True when `path` (path and query of a URL, as RobotsPath gives it) may be fetched: the
  /// matching rule with the longest pattern decides, an Allow winning a tie; no matching rule
  /// allows.
  bool Allowed(std::string_view path) const;

  /// The "Sitemap:" values, in file order, whatever group they stand in.
  const std::vector<std::string>& Sitemaps() const { return sitemaps_; }
  const std::vector<RobotsRule>& Rules() const { return rules_; }

 private:
  std::vector<RobotsRule> rules_;
  std::vector<std::string> sitemaps_;
  bool disallowAll_ = false;
};

/// The origin whose robots.txt rules `url`: "scheme://host[:port]" in lower case, without
/// user information, its host the one the URL parser reads (tabs and line breaks inside are
/// dropped first, as a browser does); nothing when `url` has no scheme and host.
std::optional<std::string> RobotsOrigin(std::string_view url);

/// The part of an absolute URL that rules match: path and query without the fragment, "/"
/// for an empty path, normalised like the patterns; read after the same clean-up as
/// RobotsOrigin.
std::string RobotsPath(std::string_view url);

/// The one spelling patterns and paths are compared in: bytes outside printable ASCII are
/// percent-encoded, escapes of unreserved characters are decoded, other escapes written with
/// upper-case hex, and a "%" that starts no escape becomes "%25".
std::string NormalizeRobotsText(std::string_view s);

/// True when the normalised `pattern` matches the start of the normalised `path`: "*" stands
/// for any run of characters and a final "$" for the end of the path.
bool RobotsPatternMatches(std::string_view pattern, std::string_view path);

}  // namespace kwa::discovery
