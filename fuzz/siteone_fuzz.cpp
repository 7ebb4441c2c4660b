/// The SiteOne crawler's standard output: any bytes, read for its totals and issues.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kwa::audit::detail::ParseSiteOneOutput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
