/// A page list for --pages: any bytes, read as a pages.tsv or a plain list. Every address
/// read is an http or https address of printable ASCII (so it is safe in JSON, on a command
/// line and in every report); written back as a plain list, one a line, it reads back the
/// same (the encoding and the one-page-per-address rule are settled after one reading).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pipeline/pages_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = kwa::pipeline::ReadPagesList(text);
  if (!list) return 0;
  if (list->URLs.empty() || list->LeftOut.Total() < 0) __builtin_trap();
  std::string plain;
  for (const auto& url : list->URLs) {
    std::string scheme;
    for (char c : url.substr(0, url.find("://"))) {
      scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (scheme != "http" && scheme != "https") __builtin_trap();
    for (char c : url) {
      const auto u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u >= 0x7f) __builtin_trap();
    }
    if (!list->Metrics.contains(url)) __builtin_trap();
    plain += url + "\n";
  }
  auto again = kwa::pipeline::ReadPagesList(plain);
  if (!again || again->URLs != list->URLs) __builtin_trap();
  return 0;
}
