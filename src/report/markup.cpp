#include "report/markup.h"

#include <cctype>

#include "platform/text.h"

namespace kwa::report {
namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

/// Characters that keep their meaning in an address we pass through: the unreserved and
/// reserved sets of RFC 3986, and "%" so that existing escapes stay as they are.
bool keepsInURL(unsigned char c) {
  if (isUnreserved(c)) return true;
  return std::string_view(":/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

void percentEncode(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

bool isAllowedScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

Markup& Markup::Lit(Literal lit) {
  s_ += lit.View();
  return *this;
}

Markup& Markup::Text(std::string_view s) {
  s_ += EscapeHTML(s);
  return *this;
}

Markup& Markup::Int(int64_t v) {
  s_ += std::to_string(v);
  return *this;
}

Markup& Markup::Add(const Markup& other) {
  s_ += other.s_;
  return *this;
}

std::optional<TrustedURL> TrustedURL::ImageDataURI(std::string_view uri) {
  constexpr std::string_view kPrefix = "data:image/";
  constexpr std::string_view kBase64 = ";base64,";
  if (!uri.starts_with(kPrefix)) return std::nullopt;
  size_t marker = uri.find(kBase64);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view type = uri.substr(kPrefix.size(), marker - kPrefix.size());
  if (type.empty()) return std::nullopt;
  for (unsigned char c : type) {
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  for (unsigned char c : uri.substr(marker + kBase64.size())) {
    if (std::isalnum(c) == 0 && c != '+' && c != '/' && c != '=') return std::nullopt;
  }
  return TrustedURL(std::string(uri));
}

std::string EscapeHTML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\0':
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FilterURL(std::string_view url) {
  // Browsers skip leading spaces and control characters and drop tabs and line breaks
  // anywhere before they look for the scheme ("\tjava\nscript:" is a script address), so
  // the scheme is judged on the address as they read it.
  std::string seen;
  size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  for (; i < url.size(); ++i) {
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') seen += url[i];
  }
  size_t end = seen.find_first_of(":/?#");
  if (end != std::string::npos && seen[end] == ':') {
    const std::string scheme = platform::AsciiLower(std::string_view(seen).substr(0, end));
    if (!isAllowedScheme(scheme)) return std::string(kUnsafeURL);
  }
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (keepsInURL(c)) {
      out += static_cast<char>(c);
    } else {
      percentEncode(out, c);
    }
  }
  return out;
}

std::string EscapeURLPart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      percentEncode(out, c);
    }
  }
  return out;
}

}  // namespace kwa::report
