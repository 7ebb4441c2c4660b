/// pa11y's JSON reporter output: any bytes, read for the issues.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto issues = kwa::audit::detail::ParsePa11yOutput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (issues.size() > 20) std::abort();  // the reader keeps at most 20
  return 0;
}
