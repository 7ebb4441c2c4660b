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

/// True when EncodeReference(ref) differs from `ref`; cheaper, as it builds no text.
bool NeedsEncoding(std::string_view ref);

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

/// An absolute URL cut after its authority, both parts as written.
struct OriginSplit {
  std::string Origin;  ///< "scheme://host[:port]" (with any user information)
  std::string Rest;    ///< path, query and fragment; may be empty
};

/// Splits `text`, or nothing when it is not a URL with a host.
std::optional<OriginSplit> SplitOrigin(std::string_view text);

/// True when two absolute URLs name the same address once their syntax is normalised (case
/// of scheme and host, case of percent-escapes, escaped unreserved characters, dot
/// segments), an empty path reading as "/". Fragments count. False when either is no URL.
bool SameAddress(std::string_view a, std::string_view b);

/// A key under which every spelling of one address (as SameAddress sees them) is the same
/// text, so a set of keys holds each page once: "http://h" and "http://h/" are one page.
/// Text that is no URL with a host is its own key.
std::string AddressKey(std::string_view text);

/// True when `text` is an address in normal form, its own AddressKey; found without building
/// any text. False may also be said of some that are (those the quick reading leaves to the
/// full parse): then AddressKey tells.
bool IsOwnAddressKey(std::string_view text);

}  // namespace kwa::discovery
