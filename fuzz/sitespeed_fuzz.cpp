/// sitespeed.io's page summary files: any bytes, read for the timings and the coach score, and
/// as the coach's summary for its advice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kwa::audit::detail::SitespeedFromSummary(text);
  // Only advice below full marks is kept.
  for (const auto& advice : kwa::audit::detail::CoachAdviceFromSummary(text)) {
    if (advice.Score >= 100) std::abort();
  }
  return 0;
}
