/// pa11y's JSON reporter output: any bytes, read for the issues.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto found = kwa::audit::detail::ParsePa11yOutput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  // The reader keeps every issue, the errors first, and counts exactly the errors it keeps.
  if (!found) return 0;
  int64_t errors = 0;
  bool pastErrors = false;
  for (const auto& issue : found->Issues) {
    const bool error = issue.Type == "error";
    if (error && pastErrors) std::abort();
    pastErrors = pastErrors || !error;
    errors += error ? 1 : 0;
  }
  if (found->Errors != errors) std::abort();
  return 0;
}
