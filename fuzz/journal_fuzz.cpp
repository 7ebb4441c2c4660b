/// A report folder's page journal: any bytes, read as a page file and as the run's header,
/// the two kinds of file a resume or a merge trusts from disk.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "journal/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto page = kwa::journal::ParsePage(text)) {
    // What was read must write again: the merge writes every record it reads.
    (void)kwa::journal::PageText(page->Position, page->Page);
  }
  if (auto header = kwa::journal::ParseHeader(text)) (void)kwa::journal::HeaderText(*header);
  return 0;
}
