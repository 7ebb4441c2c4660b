#include "discovery/url.h"

#include <uriparser/Uri.h>

#include <array>
#include <cstring>

#include "platform/text.h"

namespace kwa::discovery {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return "";
  return std::string(r.first, r.afterLast);
}

std::string uriHostText(const UriUriA& u) {
  std::string host = range(u.hostText);
  if (u.hostData.ip6 != nullptr || u.hostData.ipFuture.first != nullptr) host = "[" + host + "]";
  std::string port = range(u.portText);
  if (!port.empty()) host += ":" + port;
  return host;
}

/// Parses `text` as a URI reference into `out`; false when it does not parse.
bool parseInto(const std::string& text, UriUriA* out) {
  const char* error_pos = nullptr;
  return uriParseSingleUriExA(out, text.data(), text.data() + text.size(), &error_pos) ==
         URI_SUCCESS;
}

/// The schemes the URL standard calls special: their URLs always have a host, and a
/// backslash in them reads as a slash.
bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

/// The lower-case scheme `ref` starts with (letters, then letters, digits, "+", "-", "."
/// up to a ":"), or "" when it has none.
std::string schemeOf(std::string_view ref) {
  size_t i = 0;
  while (i < ref.size()) {
    const char c = ref[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') break;
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return "";
    }
    ++i;
  }
  if (i == 0 || i == ref.size()) return "";
  return platform::AsciiLower(ref.substr(0, i));
}

/// Rewrites a link so that RFC 3986 resolution against a base of scheme `baseScheme` gives
/// the URL a browser goes to (the URL standard). Where the two differ:
///  - leading and trailing control characters and spaces are dropped;
///  - in a special scheme a backslash before the query is a slash;
///  - "http:rest" on an http page is the relative path "rest" (unless "rest" starts with
///    "//"): "http:/a/..//evil.example/p" stays on the page's host, where RFC 3986
///    would make the path "//evil.example/p" and the text read back with that as its host;
///  - another special scheme is always followed by a host, whatever number of slashes
///    stands between: "https:evil.example" is "https://evil.example".
std::string webReference(std::string_view ref, const std::string& baseScheme) {
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= 0x20) ref.remove_prefix(1);
  while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= 0x20) ref.remove_suffix(1);
  std::string out;
  out.reserve(ref.size());
  for (char c : ref) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  const std::string scheme = schemeOf(out);
  if (!isSpecialScheme(scheme.empty() ? baseScheme : scheme)) return out;
  const size_t end = out.find_first_of("?#");
  for (size_t i = 0; i < out.size() && i < end; ++i) {
    if (out[i] == '\\') out[i] = '/';
  }
  if (scheme.empty()) return out;
  std::string_view rest = std::string_view(out).substr(scheme.size() + 1);
  if (scheme == baseScheme) {
    if (rest.starts_with("//")) return out;
    // "http:a:b" is the path "a:b" of the page's host, which must not read as a scheme "a".
    if (!schemeOf(rest).empty()) return "./" + std::string(rest);
    return std::string(rest);
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return scheme + "://" + std::string(rest);
}

std::optional<std::string> toText(const UriUriA& uri) {
  // uriparser writes an IPv6 host from its binary form, all eight groups in full ("[::1]"
  // becomes "[0000:...:0001]"), so a link would name another host than the page it is on.
  // Written as a bracketed literal, the host keeps the text it was given.
  UriUriA u = uri;
  if (u.hostData.ip6 != nullptr) {
    u.hostData.ip6 = nullptr;
    u.hostData.ipFuture = u.hostText;
  }
  int chars = 0;
  if (uriToStringCharsRequiredA(&u, &chars) != URI_SUCCESS) return std::nullopt;
  std::string out(static_cast<size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), &u, chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  out.resize(std::strlen(out.c_str()));
  return out;
}

/// Removes the "." segments left in the path of `url`, an absolute URL with a host.
void dropDotSegments(std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return;
  const size_t pathStart = url.find('/', scheme + 3);
  if (pathStart == std::string::npos) return;
  size_t pathEnd = url.find('?', pathStart);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  std::string path = url.substr(pathStart, pathEnd - pathStart);
  for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  if (path.ends_with("/.")) path.pop_back();
  url.replace(pathStart, pathEnd - pathStart, path);
}

}  // namespace

namespace {

/// What EncodeReference does with a byte: 0 keeps it, 1 drops it (a tab or line break), 2
/// percent-encodes it (a space, the printable characters RFC 3986 excludes, every byte above
/// 0x7F), 3 is a "%", kept only when it starts an escape. A table, because every discovered
/// address passes here, some several times.
constexpr std::array<unsigned char, 256> kEncoding = [] {
  std::array<unsigned char, 256> t{};
  t['\t'] = t['\n'] = t['\r'] = 1;
  t[' '] = 2;
  for (char c : std::string_view("\"<>\\^`{|}")) t[static_cast<unsigned char>(c)] = 2;
  for (size_t c = 0x80; c < 256; ++c) t[c] = 2;
  t['%'] = 3;
  return t;
}();

/// EncodeReference's treatment of the byte at `i` of `ref`, a "%" settled: 0, 1 or 2.
unsigned char encoding(std::string_view ref, size_t i) {
  const unsigned char e = kEncoding[static_cast<unsigned char>(ref[i])];
  if (e != 3) return e;
  return i + 2 < ref.size() && isHex(ref[i + 1]) && isHex(ref[i + 2]) ? 0 : 2;
}

}  // namespace

bool NeedsEncoding(std::string_view ref) {
  const auto* p = reinterpret_cast<const unsigned char*>(ref.data());
  const size_t n = ref.size();
  for (size_t i = 0; i < n; ++i) {
    // Nearly every byte of an address is kept as it is: one look-up each.
    if (kEncoding[p[i]] == 0) continue;
    if (encoding(ref, i) != 0) return true;
  }
  return false;
}

std::string EncodeReference(std::string_view ref) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    const auto c = static_cast<unsigned char>(ref[i]);
    const unsigned char e = encoding(ref, i);
    if (e == 0) {
      out += static_cast<char>(c);
    } else if (e == 2) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct ParsedURL::Impl {
  UriUriA URI{};
  std::string Text;    // uriparser points into this
  std::string Scheme;  // lower case
  ~Impl() { uriFreeUriMembersA(&URI); }
};

ParsedURL::ParsedURL(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  host_ = uriHostText(impl_->URI);
}
ParsedURL::ParsedURL(ParsedURL&&) noexcept = default;
ParsedURL& ParsedURL::operator=(ParsedURL&&) noexcept = default;
ParsedURL::~ParsedURL() = default;

std::optional<ParsedURL> ParsedURL::Parse(std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->Text = EncodeReference(text);
  if (!parseInto(impl->Text, &impl->URI)) return std::nullopt;
  if (impl->URI.scheme.first == nullptr) return std::nullopt;
  impl->Scheme = schemeOf(impl->Text);
  return ParsedURL(std::move(impl));
}

std::optional<std::string> ParsedURL::Resolve(std::string_view ref) const {
  // The fragment is dropped before parsing: it plays no part in resolution, and a second
  // "#" inside it would make a strict parser refuse a link that browsers follow.
  std::string text = EncodeReference(webReference(ref.substr(0, ref.find('#')), impl_->Scheme));
  UriUriA rel{};
  if (!parseInto(text, &rel)) return std::nullopt;
  UriUriA abs{};
  std::optional<std::string> out;
  if (uriAddBaseUriExA(&abs, &rel, &impl_->URI, URI_RESOLVE_STRICTLY) == URI_SUCCESS) {
    abs.fragment = UriTextRangeA{nullptr, nullptr};
    out = toText(abs);
    // Without a host, a path that starts with "//" would read back as one ("foo:/a/..//x"
    // gives the path "//x"); the URL standard writes such a path as "/.//x".
    const size_t afterScheme = range(abs.scheme).size() + 1;
    if (out && abs.hostText.first == nullptr && out->size() >= afterScheme + 2 &&
        out->compare(afterScheme, 2, "//") == 0) {
      out->insert(afterScheme, "/.");
    }
    // With a host there is no such ambiguity, but the parser guards against it all the same
    // and keeps a "." segment ("./..///a/b" gives "/.///a/b"); a browser removes every "."
    // segment and requests "///a/b".
    if (out && abs.hostText.first != nullptr) dropDotSegments(*out);
  }
  uriFreeUriMembersA(&abs);
  uriFreeUriMembersA(&rel);
  return out;
}

std::optional<std::string> HostOf(std::string_view text) {
  std::string s(text);
  UriUriA u{};
  if (!parseInto(s, &u)) return std::nullopt;
  std::optional<std::string> host;
  if (u.scheme.first != nullptr) host = uriHostText(u);
  uriFreeUriMembersA(&u);
  return host;
}

std::optional<OriginSplit> SplitOrigin(std::string_view text) {
  if (!HostOf(text)) return std::nullopt;
  // A URL with a host writes "scheme://", and its authority holds none of "/?#".
  size_t start = text.find("://");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = text.find_first_of("/?#", start + 3);
  if (end == std::string_view::npos) end = text.size();
  return OriginSplit{std::string(text.substr(0, end)), std::string(text.substr(end))};
}

namespace {

/// `text` in normal form with "/" for an empty path, or nothing when it is no URL with a host.
std::optional<std::string> normalForm(std::string_view text) {
  std::string encoded = EncodeReference(text);
  UriUriA u{};
  if (!parseInto(encoded, &u)) return std::nullopt;
  std::optional<std::string> out;
  if (u.scheme.first != nullptr && uriNormalizeSyntaxA(&u) == URI_SUCCESS) {
    out = toText(u);
    // Dot segments removed, a host-less path may start with "//" ("htt:/.//x/p" gives the
    // path "//x/p"), and the text would read back with "x" as its host; the resolver's rule
    // keeps it a path: "htt:/.//x/p".
    const size_t afterScheme = range(u.scheme).size() + 1;
    if (out && u.hostText.first == nullptr && out->size() >= afterScheme + 2 &&
        out->compare(afterScheme, 2, "//") == 0) {
      out->insert(afterScheme, "/.");
    }
  }
  uriFreeUriMembersA(&u);
  if (!out) return std::nullopt;
  auto split = SplitOrigin(*out);
  if (!split) return std::nullopt;
  if (!split->Rest.starts_with('/')) split->Rest.insert(0, "/");
  return split->Origin + split->Rest;
}

/// RFC 3986 unreserved characters: a percent-escape of one of them is not in normal form.
bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

/// A character a path segment, a query or a fragment may hold as it is (RFC 3986 pchar less
/// the percent-escapes, with "/" and "?").
constexpr std::array<bool, 256> kPlainInPath = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("-._~!$&'()*+,;=:@/?")) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = true;
  return t;
}();

/// For the path loop of KeyAsWritten: 0 a plain character, 1 one to look at ("." may start a
/// dot segment, "%" an escape, "?" and "#" end the path), 2 one the normal form never holds.
constexpr std::array<unsigned char, 256> kPathClass = [] {
  std::array<unsigned char, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = kPlainInPath[c] ? 0 : 2;
  for (unsigned char c : std::string_view(".%?#")) t[c] = 1;
  return t;
}();

/// For the host loop of InNormalForm: 0 ends the host, 1 a digit or ".", 2 a lower-case
/// letter or "-" (a host that has one is no IPv4 address).
constexpr std::array<unsigned char, 256> kHostClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = 1;
  t['.'] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = 2;
  t['-'] = 2;
  return t;
}();

/// The end of the run of plain characters (kPathClass 0) that starts at `i`: the index of the
/// first other byte, or `n`. Four bytes a step, since most of an address is such a run.
size_t PlainRunEnd(const unsigned char* bytes, size_t i, size_t n) {
  while (i + 4 <= n && (kPathClass[bytes[i]] | kPathClass[bytes[i + 1]] | kPathClass[bytes[i + 2]] |
                        kPathClass[bytes[i + 3]]) == 0) {
    i += 4;
  }
  while (i < n && kPathClass[bytes[i]] == 0) ++i;
  return i;
}

bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

/// True for a host that is an IPv4 address written as the parser writes one back: four
/// decimal numbers up to 255 without leading zeros.
bool isPlainIPv4(std::string_view host) {
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

/// True when `text` already is in normal form, so that NormalForm would give it back unchanged
/// but for a "/" at `authorityEnd` when its path is empty: the usual sitemap address, a
/// lower-case scheme and host, an optional port, a path without dot segments, and nothing to
/// encode or normalise. False for anything else, which takes the full parse. Reading a sitemap
/// of 50,000 addresses asks for a key per address, and the parser would take most of the time.
bool inNormalForm(std::string_view text, size_t& authorityEnd) {
  // Scheme: a lower-case letter, then lower-case letters, digits, "+", "-" or ".". Nearly
  // every address is on http or https: those are settled by one comparison.
  size_t i = 0;
  if (text.starts_with("https:")) {
    i = 5;
  } else if (text.starts_with("http:")) {
    i = 4;
  } else {
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') ||
                               (i > 0 && ((text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                                          text[i] == '-' || text[i] == '.')))) {
      ++i;
    }
  }
  if (i == 0 || text.substr(i, 3) != "://") return false;
  const size_t hostStart = i + 3;
  // Host: lower-case letters, digits, "-" and "."; an address of digits and dots only must be
  // an IPv4 address the parser writes back as it is. No user information.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  i = hostStart;
  bool digitsOnly = true;
  for (unsigned char k; i < text.size() && (k = kHostClass[bytes[i]]) != 0; ++i) {
    digitsOnly = digitsOnly && k == 1;
  }
  const std::string_view host = text.substr(hostStart, i - hostStart);
  if (host.empty() || (digitsOnly && !isPlainIPv4(host))) return false;
  if (i < text.size() && text[i] == ':') {
    const size_t portStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == portStart) return false;
  }
  authorityEnd = i;
  if (i < text.size() && text[i] != '/' && text[i] != '?' && text[i] != '#') return false;
  // Path, query and fragment: plain characters and upper-case escapes of reserved bytes; one
  // "#" at most; no "." or ".." segment in the path.
  auto escapeInNormalForm = [&](size_t at) {
    if (at + 2 >= text.size() || !isUpperHex(text[at + 1]) || !isUpperHex(text[at + 2])) {
      return false;
    }
    return !isUnreserved(
        static_cast<unsigned char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2])));
  };
  for (; i < text.size(); ++i) {
    // Runs of plain characters first.
    i = PlainRunEnd(bytes, i, text.size());
    if (i == text.size()) break;
    const char c = text[i];
    const unsigned char cls = kPathClass[bytes[i]];
    if (cls == 2) return false;
    if (c == '?' || c == '#') break;
    if (c == '%') {
      if (!escapeInNormalForm(i)) return false;
      i += 2;
    } else if (text[i - 1] == '/') {
      // A "." after a "/" (the path starts with one, so there is a character before it)
      // that ends its segment, alone or doubled, is a dot segment.
      size_t after = i + 1;
      if (after < text.size() && text[after] == '.') ++after;
      if (after == text.size() || text[after] == '/' || text[after] == '?' || text[after] == '#') {
        return false;
      }
    }
  }
  bool inFragment = false;
  for (; i < text.size(); ++i) {
    // The same runs of plain characters; "." and "?" are plain here too.
    i = PlainRunEnd(bytes, i, text.size());
    if (i == text.size()) break;
    const char c = text[i];
    if (c == '#') {
      if (inFragment) return false;
      inFragment = true;
    } else if (c == '%') {
      if (!escapeInNormalForm(i)) return false;
      i += 2;
    } else if (!kPlainInPath[static_cast<unsigned char>(c)]) {
      return false;
    }
  }
  return true;
}

/// The key of `text` when it is in normal form already (InNormalForm), else nothing.
std::optional<std::string> keyAsWritten(std::string_view text) {
  size_t authorityEnd = 0;
  if (!inNormalForm(text, authorityEnd)) return std::nullopt;
  std::string key(text);
  if (authorityEnd == text.size() || text[authorityEnd] != '/') key.insert(authorityEnd, "/");
  return key;
}

}  // namespace

bool SameAddress(std::string_view a, std::string_view b) {
  auto na = keyAsWritten(a);
  if (!na) na = normalForm(a);
  auto nb = keyAsWritten(b);
  if (!nb) nb = normalForm(b);
  return na && nb && *na == *nb;
}

bool IsOwnAddressKey(std::string_view text) {
  size_t authorityEnd = 0;
  return inNormalForm(text, authorityEnd) && authorityEnd < text.size() &&
         text[authorityEnd] == '/';
}

std::string AddressKey(std::string_view text) {
  if (auto key = keyAsWritten(text)) return std::move(*key);
  auto n = normalForm(text);
  return n ? std::move(*n) : std::string(text);
}

}  // namespace kwa::discovery
