#pragma once
/// Standard Base64 (RFC 4648 section 4) with padding and no line breaks: images put inline into
/// a page, and documents a browser sends back inside a JSON message.

#include <optional>
#include <string>
#include <string_view>

namespace kwa::platform {

std::string Base64Encode(std::string_view bytes);

/// The bytes of `text`, or nothing when it is not padded Base64 throughout (a stray byte, a
/// length that is not a multiple of four, a letter after the padding).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace kwa::platform
