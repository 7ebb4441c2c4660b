/// Sitemap documents as a site serves them: any bytes, read by the strict XML reader.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/sitemap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  auto doc = kwa::discovery::DecodeSitemap(xml);
  if (doc) {
    // What the reader returns is what discovery passes on next.
    (void)kwa::discovery::NormalizeURLs(doc->URLs, "http://example.com");
  }
  return 0;
}
