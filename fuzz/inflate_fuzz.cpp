/// A run's results.json as a shared history store holds it, compressed: any bytes, since
/// another machine (or another program) may have written the store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr size_t kLimit = 1 << 20;
  auto text = kwa::platform::Inflate(bytes, kLimit);
  // The limit holds whatever the stream claims, and what inflates deflates back to itself.
  if (text && text->size() > kLimit) std::abort();
  if (text) {
    auto again = kwa::platform::Inflate(kwa::platform::Deflate(*text), kLimit);
    if (!again || *again != *text) std::abort();
  }
  return 0;
}
