#pragma once
/// zlib compression of large texts kept in a database (a run's results.json).

#include <string>
#include <string_view>

#include "platform/error.h"

namespace kwa::platform {

/// The bytes of `text` compressed (zlib format).
std::string Deflate(std::string_view text);

/// The text `Deflate` compressed; fails on bytes that are not a whole zlib stream, or whose
/// text would exceed `limit` bytes.
Result<std::string> Inflate(std::string_view bytes, size_t limit = size_t{1} << 31);

}  // namespace kwa::platform
