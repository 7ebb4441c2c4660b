/// Any bytes of a page or a tool written as a JSON string: the result must always be valid
/// JSON and valid UTF-8, and text that was valid UTF-8 must read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nlohmann::json;
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string out;
  kwa::platform::AppendJsonString(out, in);
  // The strict reader refuses invalid UTF-8 and bad escapes.
  const json parsed = json::parse(out, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_string()) std::abort();
  // A second opinion on whether the input was valid UTF-8: another writer's output differs
  // between dropping and replacing bad bytes only when there are some.
  const bool valid = json(in).dump(-1, ' ', false, json::error_handler_t::ignore) ==
                     json(in).dump(-1, ' ', false, json::error_handler_t::replace);
  if (valid && parsed.get_ref<const std::string&>() != in) std::abort();
  return 0;
}
