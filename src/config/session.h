#pragma once
/// The login session a run carries to the audited site: extra request headers and cookies,
/// from --header, --cookie and a Netscape cookies.txt (--cookies). The values are secrets:
/// the type has no way to print them by accident. Streaming a Session gives
/// the masked form ("Authorization: ****"), and the values come out only through the
/// `Reveal…` calls, whose callers hand them to a tool through a private file or the
/// environment.

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::config {

struct SessionHeader {
  std::string Name;
  std::string Value;
};

struct SessionCookie {
  std::string Name;
  std::string Value;
  /// The host or domain it belongs to, lower case, no leading dot; empty for a --cookie,
  /// which belongs to the audited site.
  std::string Domain;
  bool IncludeSubdomains = false;
  std::string Path = "/";
  bool Secure = false;
  /// Seconds since 1970 after which the cookie is gone; 0 for a session cookie.
  int64_t Expires = 0;
};

/// The hosts a site's session belongs to: the start address's host and the host its start
/// page lands on, as lower-case names without a port. Headers and --cookie values go to
/// these hosts and to no other.
using SiteHosts = std::vector<std::string>;

/// A host part ("Example.COM:8080", "[::1]:80") as a lower-case name without its port.
std::string HostName(std::string_view hostPort);

class Session {
 public:
  Session() = default;

  /// Reads the flags' texts and the cookie file (empty path: none). A header without a
  /// colon, a cookie without "=", a cookie file line that is not seven tab-separated
  /// fields, and a value that is not UTF-8 text or holds a control character (a header value
  /// may hold a TAB) or, for a cookie, a ";" is refused with its place ("--header #2",
  /// "cookies.txt:7"), never its value. Cookies of the file that expired before `now` are
  /// dropped.
  static Result<Session> FromFlags(const std::vector<std::string>& headers,
                                   const std::vector<std::string>& cookies,
                                   const std::string& cookieFile,
                                   std::time_t now = std::time(nullptr));

  /// The session as one site gets it: the headers and --cookie values, bound to `hosts`, and
  /// the cookie file's cookies whose domain covers one of them.
  Session ForSite(const SiteHosts& hosts) const;
  /// The same for a site of one host (a host part, port allowed).
  Session ForSite(std::string_view host) const;

  /// What one request to `url` carries, as a browser would send it: the headers and the
  /// --cookie values when its host is one of the site's, the file's cookies whose domain and
  /// path cover it (a Secure one only over https). Nothing for an address without a host.
  Session ForRequest(std::string_view url) const;

  /// True when `url` is on one of the site's hosts; a page elsewhere gets no session.
  bool OnSite(std::string_view url) const;

  bool empty() const { return headers_.empty() && cookies_.empty(); }
  bool HasCookies() const { return !cookies_.empty(); }
  bool HasHeaders() const { return !headers_.empty(); }
  const SiteHosts& Hosts() const { return hosts_; }
  /// The --cookies file named on the command line ("" without one), and how many cookies of
  /// it this session holds.
  const std::string& CookieFileName() const { return cookieFile_; }
  size_t FileCookieCount() const;

  /// The cookies with their attributes, to be set in a browser scoped to their domains.
  const std::vector<SessionCookie>& RevealCookies() const { return cookies_; }

  /// "Name: value" per header, then one "Cookie: a=1; b=2" line when there are cookies.
  std::vector<std::string> RevealHeaderLines() const;
  /// The same as name and value pairs, the cookies as one "Cookie" header.
  std::vector<SessionHeader> RevealHeaders() const;
  /// Only the cookies as "name=value" texts.
  std::vector<std::string> RevealCookiePairs() const;
  /// Only the headers (no Cookie), as name and value pairs.
  const std::vector<SessionHeader>& RevealPlainHeaders() const { return headers_; }
  /// Only the headers (no Cookie line) as "Name: value" texts.
  std::vector<std::string> RevealPlainHeaderLines() const;
  /// A Netscape cookies.txt: the file's cookies as read, a --cookie one on a line of its own
  /// for each of the site's hosts, bound to that host alone.
  std::string RevealCookieFile() const;
  /// Every secret value, longest first, for Scrub.
  std::vector<std::string> SecretValues() const;

  /// "Authorization: ****; Cookie sid=****": names only, for -i and for lines that say
  /// which session a tool gets.
  std::string Masked() const;

 private:
  std::vector<SessionHeader> headers_;
  std::vector<SessionCookie> cookies_;
  SiteHosts hosts_;
  std::string cookieFile_;
};

/// `text` with every secret value of `session` replaced by "****", also in its JSON spellings
/// (as JSON.stringify and other writers escape quotes, "\\", "/", control characters and
/// "<", ">", "&") and its HTML escaped ones; values shorter than 4 bytes are left alone (they
/// would match ordinary text).
std::string Scrub(std::string_view text, const Session& session);

/// Scrubs a file in place; unchanged files are not rewritten. Fails only on a read or write.
Status ScrubFile(const std::string& path, const Session& session);

/// True when a cookie `domain` (leading dot allowed) covers `host` (ports ignored on both).
bool CookieDomainMatches(std::string_view domain, bool includeSubdomains, std::string_view host);

inline std::ostream& operator<<(std::ostream& out, const Session& s) {
  return out << s.Masked();
}

}  // namespace kwa::config
