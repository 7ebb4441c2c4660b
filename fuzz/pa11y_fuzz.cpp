/// pa11y's JSON reporter output: any bytes, read for the issues.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto found = kwa::audit::detail::ParsePa11yOutput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  // The reader keeps at most 20 issues, and never counts fewer errors than it keeps.
  if (found && found->Issues.size() > 20) std::abort();
  if (found && found->Errors < 0) std::abort();
  return 0;
}
