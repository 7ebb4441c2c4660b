#pragma once
/// The login session a run carries to the audited site: extra request headers and cookies,
/// from --header, --cookie and a Netscape cookies.txt (--cookies). The values are secrets:
/// the type has no way to print them by accident. Streaming a Session gives
/// the masked form ("Authorization: ****"), and the values come out only through the
/// `Reveal…` calls, whose callers hand them to a tool through a private file or the
/// environment.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::config {

struct SessionHeader {
  std::string name;
  std::string value;
};

struct SessionCookie {
  std::string name;
  std::string value;
  /// The host or domain it belongs to, lower case, no leading dot; empty for a --cookie,
  /// which belongs to the audited site.
  std::string domain;
  bool includeSubdomains = false;
  std::string path = "/";
  bool secure = false;
};

class Session {
 public:
  Session() = default;

  /// Reads the flags' texts and the cookie file (empty path: none). A header without a
  /// colon, a cookie without "=", or a cookie file line that is not seven tab-separated
  /// fields is refused with its place ("--header #2", "cookies.txt:7"), never its value.
  static Result<Session> FromFlags(const std::vector<std::string>& headers,
                                   const std::vector<std::string>& cookies,
                                   const std::string& cookieFile);

  /// The session as one site gets it: the cookie file's cookies whose domain matches
  /// `host` (a host name, port allowed) with or without "www.", the rest unchanged.
  Session ForSite(std::string_view host) const;

  bool empty() const { return headers_.empty() && cookies_.empty(); }
  bool HasCookies() const { return !cookies_.empty(); }

  /// "Name: value" per header, then one "Cookie: a=1; b=2" line when there are cookies.
  std::vector<std::string> RevealHeaderLines() const;
  /// The same as name and value pairs, the cookies as one "Cookie" header.
  std::vector<SessionHeader> RevealHeaders() const;
  /// Only the cookies as "name=value" texts.
  std::vector<std::string> RevealCookiePairs() const;
  /// Only the headers (no Cookie line) as "Name: value" texts.
  std::vector<std::string> RevealPlainHeaderLines() const;
  /// A Netscape cookies.txt for `host` (port dropped): every cookie, a --cookie one bound to
  /// that host without "www." and its sub-domains (an IP address: to that address).
  std::string RevealCookieFile(std::string_view host) const;
  /// Every secret value, longest first, for Scrub.
  std::vector<std::string> SecretValues() const;

  /// "Authorization: ****; Cookie sid=****": names only, for -i and for lines that say
  /// which session a tool gets.
  std::string Masked() const;

 private:
  std::vector<SessionHeader> headers_;
  std::vector<SessionCookie> cookies_;
};

/// `text` with every secret value of `session` replaced by "****", also in its JSON and
/// HTML escaped spellings; values shorter than 4 bytes are left alone (they would match
/// ordinary text).
std::string Scrub(std::string_view text, const Session& session);

/// Scrubs a file in place; unchanged files are not rewritten. Fails only on a read or write.
Status ScrubFile(const std::string& path, const Session& session);

/// True when a cookie `domain` (leading dot allowed) covers `host` (ports ignored on both).
bool CookieDomainMatches(std::string_view domain, bool includeSubdomains, std::string_view host);

inline std::ostream& operator<<(std::ostream& out, const Session& s) {
  return out << s.Masked();
}

}  // namespace kwa::config
