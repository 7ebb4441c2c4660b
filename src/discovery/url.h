#pragma once
/// URL parsing and reference resolution (RFC 3986) for the crawler, over uriparser.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kwa::discovery {

/// Makes a link as written in a page acceptable to a strict RFC 3986 parser, the way
/// browsers read it: tabs and line breaks are dropped, spaces, bytes above 0x7F, a "%" that
/// starts no escape and the printable characters RFC 3986 excludes are percent-encoded.
/// Other control characters stay, so such a link still fails to parse.
std::string EncodeReference(std::string_view ref);

/// An absolute URL, parsed once.
class ParsedURL {
 public:
  /// Fails on text that is not an absolute URL, even after EncodeReference.
  static std::optional<ParsedURL> Parse(std::string_view text);
  ParsedURL(ParsedURL&&) noexcept;
  ParsedURL& operator=(ParsedURL&&) noexcept;
  ~ParsedURL();

  /// The host as the URL writes it, with ":port" when there is one, IPv6 in brackets.
  const std::string& Host() const { return host_; }

  /// Resolves `ref` against this URL and returns the result without its fragment, or
  /// nothing when `ref` does not parse.
  std::optional<std::string> Resolve(std::string_view ref) const;

 private:
  struct Impl;
  explicit ParsedURL(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string host_;
};

/// The host part (with port) of `text`, or nothing when it is not a URL with a host.
std::optional<std::string> HostOf(std::string_view text);

}  // namespace kwa::discovery
