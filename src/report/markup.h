#pragma once
/// What may reach a report page unescaped, and how everything else is escaped for the place
/// where it lands. Page addresses, titles, tool messages and error texts all come from the
/// audited site or from outside tools, so none of them may ever add a tag, an attribute or a
/// script address to a page a user opens from disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwa::report {

/// A piece of markup spelled out in this program's source. The constructor is consteval, so
/// only a string literal qualifies: a text that arrives at run time cannot pass for one.
class Literal {
 public:
  consteval Literal(const char* s) : s_(s) {}
  constexpr std::string_view View() const { return s_; }

 private:
  const char* s_;
};

/// Markup written into a page as it is. It is put together only from literals and from values
/// escaped on the way in, so the markup it holds is whatever our own code spelled out.
class Markup {
 public:
  Markup() = default;
  Markup(Literal lit) : s_(lit.View()) {}

  Markup& Lit(Literal lit);
  /// Adds `s` escaped for element text or a quoted attribute value (the same escape serves).
  Markup& Text(std::string_view s);
  Markup& Int(int64_t v);
  Markup& Add(const Markup& other);

  const std::string& Str() const { return s_; }
  bool empty() const { return s_.empty(); }
  bool operator==(const Markup&) const = default;

 private:
  std::string s_;
};

/// An address our own code vouches for, written into a URL attribute without the scheme
/// filter. The only one the reports need is the logo, which is embedded as a data URI.
class TrustedURL {
 public:
  /// The URI when it is a base64 image data URI ("data:image/<type>;base64,<base64>"), the form
  /// the logo loader produces; anything else is not vouched for.
  static std::optional<TrustedURL> ImageDataURI(std::string_view uri);
  const std::string& Str() const { return s_; }
  bool operator==(const TrustedURL&) const = default;

 private:
  explicit TrustedURL(std::string s) : s_(std::move(s)) {}
  std::string s_;
};

/// Escapes text for element content or a quoted attribute value: & < > ' " become
/// "&amp;", "&lt;", "&gt;", "&#39;", "&#34;", and a NUL character becomes U+FFFD.
std::string EscapeHTML(std::string_view s);

/// What an address with a scheme outside the allow-list is replaced with.
inline constexpr std::string_view kUnsafeURL = "about:invalid#kwa-unsafe-url";

/// An address for the start of a URL attribute: relative addresses and the schemes http,
/// https and mailto pass (characters that may not stand in a URL percent-encoded); any other
/// scheme (javascript:, data:, vbscript:, ...) gives kUnsafeURL.
std::string FilterURL(std::string_view url);

/// A value placed inside an address after its start (a file name in a path, a query value):
/// every byte but letters, digits and "-._~" is percent-encoded, so it can neither end the
/// path nor bring in a scheme.
std::string EscapeURLPart(std::string_view s);

}  // namespace kwa::report
