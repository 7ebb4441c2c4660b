/// The browser's debugging pipe, as its bytes arrive: any bytes, fed to the framing in reads
/// of sizes the input chooses. Reference: the messages are the NUL-ended pieces of the whole
/// input, each a JSON object within the nesting bound or else an unreadable message; read
/// in pieces, the framing must give the same messages in the same order.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devtools_pipe.h"
#include "platform/json_depth.h"

namespace {

/// What one message reads as: the object's compact text, or "" for an unreadable one.
std::string Reference(std::string_view piece) {
  if (kwa::platform::JsonNestsDeeperThan(piece)) return "";
  auto j = nlohmann::json::parse(piece, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return "";
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte sets the size of each read (1 to 32 bytes).
  const size_t step = (data[0] & 31) + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> want;
  for (size_t pos = 0;;) {
    const size_t end = text.find('\0', pos);
    if (end == std::string_view::npos) break;
    want.push_back(Reference(text.substr(pos, end - pos)));
    pos = end + 1;
  }

  std::vector<std::string> got;
  std::string buffer;
  for (size_t pos = 0; pos < text.size(); pos += step) {
    size_t searchFrom = buffer.size();
    buffer.append(text.substr(pos, step));
    while (auto message = kwa::platform::TakeMessage(buffer, searchFrom)) {
      got.push_back(message->has_value()
                        ? (*message)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                        : std::string());
      searchFrom = 0;
    }
  }
  if (got != want) __builtin_trap();
  return 0;
}
