/// sitespeed.io's page summary file: any bytes, read for the timings and the coach score.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kwa::audit::detail::SitespeedFromSummary(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
