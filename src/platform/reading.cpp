#include "platform/reading.h"

#include <charconv>

namespace kwa::platform {

std::optional<int64_t> PlainWholeNumber(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace kwa::platform
