#include "discovery/url.h"

#include <uriparser/Uri.h>

#include <cstring>

#include "platform/ascii.h"

namespace kwa::discovery {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return "";
  return std::string(r.first, r.afterLast);
}

std::string HostText(const UriUriA& u) {
  std::string host = Range(u.hostText);
  if (u.hostData.ip6 != nullptr || u.hostData.ipFuture.first != nullptr) host = "[" + host + "]";
  std::string port = Range(u.portText);
  if (!port.empty()) host += ":" + port;
  return host;
}

/// Parses `text` as a URI reference into `out`; false when it does not parse.
bool ParseInto(const std::string& text, UriUriA* out) {
  const char* error_pos = nullptr;
  return uriParseSingleUriExA(out, text.data(), text.data() + text.size(), &error_pos) ==
         URI_SUCCESS;
}

/// The schemes the URL standard calls special: their URLs always have a host, and a
/// backslash in them reads as a slash.
bool IsSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

/// The lower-case scheme `ref` starts with (letters, then letters, digits, "+", "-", "."
/// up to a ":"), or "" when it has none.
std::string SchemeOf(std::string_view ref) {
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
std::string WebReference(std::string_view ref, const std::string& baseScheme) {
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= 0x20) ref.remove_prefix(1);
  while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= 0x20) ref.remove_suffix(1);
  std::string out;
  out.reserve(ref.size());
  for (char c : ref) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  const std::string scheme = SchemeOf(out);
  if (!IsSpecialScheme(scheme.empty() ? baseScheme : scheme)) return out;
  const size_t end = out.find_first_of("?#");
  for (size_t i = 0; i < out.size() && i < end; ++i) {
    if (out[i] == '\\') out[i] = '/';
  }
  if (scheme.empty()) return out;
  std::string_view rest = std::string_view(out).substr(scheme.size() + 1);
  if (scheme == baseScheme) {
    if (rest.starts_with("//")) return out;
    // "http:a:b" is the path "a:b" of the page's host, which must not read as a scheme "a".
    if (!SchemeOf(rest).empty()) return "./" + std::string(rest);
    return std::string(rest);
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return scheme + "://" + std::string(rest);
}

std::optional<std::string> ToText(const UriUriA& uri) {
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
void DropDotSegments(std::string& url) {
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

std::string EncodeReference(std::string_view ref) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    const auto c = static_cast<unsigned char>(ref[i]);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    bool encode = c == ' ' || c >= 0x80 || (c != 0 && std::strchr("\"<>\\^`{|}", c) != nullptr) ||
                  (c == '%' && !(i + 2 < ref.size() && IsHex(ref[i + 1]) && IsHex(ref[i + 2])));
    if (encode) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct ParsedURL::Impl {
  UriUriA uri{};
  std::string text;    // uriparser points into this
  std::string scheme;  // lower case
  ~Impl() { uriFreeUriMembersA(&uri); }
};

ParsedURL::ParsedURL(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  host_ = HostText(impl_->uri);
}
ParsedURL::ParsedURL(ParsedURL&&) noexcept = default;
ParsedURL& ParsedURL::operator=(ParsedURL&&) noexcept = default;
ParsedURL::~ParsedURL() = default;

std::optional<ParsedURL> ParsedURL::Parse(std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->text = EncodeReference(text);
  if (!ParseInto(impl->text, &impl->uri)) return std::nullopt;
  if (impl->uri.scheme.first == nullptr) return std::nullopt;
  impl->scheme = SchemeOf(impl->text);
  return ParsedURL(std::move(impl));
}

std::optional<std::string> ParsedURL::Resolve(std::string_view ref) const {
  // The fragment is dropped before parsing: it plays no part in resolution, and a second
  // "#" inside it would make a strict parser refuse a link that browsers follow.
  std::string text = EncodeReference(WebReference(ref.substr(0, ref.find('#')), impl_->scheme));
  UriUriA rel{};
  if (!ParseInto(text, &rel)) return std::nullopt;
  UriUriA abs{};
  std::optional<std::string> out;
  if (uriAddBaseUriExA(&abs, &rel, &impl_->uri, URI_RESOLVE_STRICTLY) == URI_SUCCESS) {
    abs.fragment = UriTextRangeA{nullptr, nullptr};
    out = ToText(abs);
    // Without a host, a path that starts with "//" would read back as one ("foo:/a/..//x"
    // gives the path "//x"); the URL standard writes such a path as "/.//x".
    const size_t afterScheme = Range(abs.scheme).size() + 1;
    if (out && abs.hostText.first == nullptr && out->size() >= afterScheme + 2 &&
        out->compare(afterScheme, 2, "//") == 0) {
      out->insert(afterScheme, "/.");
    }
    // With a host there is no such ambiguity, but the parser guards against it all the same
    // and keeps a "." segment ("./..///a/b" gives "/.///a/b"); a browser removes every "."
    // segment and requests "///a/b".
    if (out && abs.hostText.first != nullptr) DropDotSegments(*out);
  }
  uriFreeUriMembersA(&abs);
  uriFreeUriMembersA(&rel);
  return out;
}

std::optional<std::string> HostOf(std::string_view text) {
  std::string s(text);
  UriUriA u{};
  if (!ParseInto(s, &u)) return std::nullopt;
  std::optional<std::string> host;
  if (u.scheme.first != nullptr) host = HostText(u);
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
std::optional<std::string> NormalForm(std::string_view text) {
  std::string encoded = EncodeReference(text);
  UriUriA u{};
  if (!ParseInto(encoded, &u)) return std::nullopt;
  std::optional<std::string> out;
  if (u.scheme.first != nullptr && uriNormalizeSyntaxA(&u) == URI_SUCCESS) {
    out = ToText(u);
    // Dot segments removed, a host-less path may start with "//" ("htt:/.//x/p" gives the
    // path "//x/p"), and the text would read back with "x" as its host; the resolver's rule
    // keeps it a path: "htt:/.//x/p".
    const size_t afterScheme = Range(u.scheme).size() + 1;
    if (out && u.hostText.first == nullptr && out->size() >= afterScheme + 2 &&
        out->compare(afterScheme, 2, "//") == 0) {
      out->insert(afterScheme, "/.");
    }
  }
  uriFreeUriMembersA(&u);
  if (!out) return std::nullopt;
  auto split = SplitOrigin(*out);
  if (!split) return std::nullopt;
  if (!split->rest.starts_with('/')) split->rest.insert(0, "/");
  return split->origin + split->rest;
}

}  // namespace

bool SameAddress(std::string_view a, std::string_view b) {
  auto na = NormalForm(a);
  auto nb = NormalForm(b);
  return na && nb && *na == *nb;
}

std::string AddressKey(std::string_view text) {
  auto n = NormalForm(text);
  return n ? std::move(*n) : std::string(text);
}

}  // namespace kwa::discovery
