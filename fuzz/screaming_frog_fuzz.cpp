/// The Screaming Frog CSV export: any bytes, read into the address-to-metrics map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/csv.h"
#include "discovery/screaming_frog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view csv(reinterpret_cast<const char*>(data), size);
  auto records = kwa::discovery::ReadCSV(csv);
  if (records) {
    // The reader promises records of one width.
    for (const auto& r : *records) {
      if (r.size() != records->front().size()) std::abort();
    }
  }
  // The address the corpus exports were taken from, so their rows read as pages of that site.
  (void)kwa::discovery::ReadScreamingFrogExport(csv, "https://site.test");
  return 0;
}
