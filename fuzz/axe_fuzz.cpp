/// axe's standard output: any bytes, read for the violations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/extended_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto found = kwa::audit::detail::ParseAxeOutput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  // A selector per failing element at most, and never more than the bound.
  if (!found) return 0;
  for (const auto& v : *found) {
    if (v.Targets.size() > 50 || static_cast<int64_t>(v.Targets.size()) > v.Nodes) std::abort();
  }
  return 0;
}
