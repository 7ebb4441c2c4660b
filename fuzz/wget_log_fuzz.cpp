/// wget's spider log: any bytes, read for the page addresses of the site.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "discovery/spider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://example.com";
  auto urls = kwa::discovery::ParseWgetLog(log, base);
  std::unordered_set<std::string> seen;
  for (const auto& u : urls) {
    // Each address once, and only addresses of the site.
    if (!u.starts_with(base) || !seen.insert(u).second) std::abort();
  }
  return 0;
}
