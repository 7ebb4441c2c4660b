#pragma once
/// Case folding for the protocol texts we compare (schemes, hosts, header and cookie names,
/// keywords): ASCII only, so a byte of a multi-byte UTF-8 character is never changed.

#include <string>
#include <string_view>

namespace kwa::platform {

/// ASCII lower case; other bytes unchanged.
std::string AsciiLower(std::string_view s);

}  // namespace kwa::platform
