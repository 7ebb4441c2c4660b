/// A baseline's results.json, as an earlier run left it on disk: any bytes, read back into
/// what a comparison uses. Whatever is read must be in range: scores from 0 to 100, spreads
/// whose low end is not above their high end, pages with an address, finding groups each with
/// a fingerprint of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "compare/baseline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto baseline = kwa::compare::ParseBaseline(text, "folder");
  if (!baseline) return 0;
  auto inRange = [](const std::optional<int64_t>& s) { return !s || (*s >= 0 && *s <= 100); };
  for (const auto& a : baseline->Averages) {
    if (!inRange(a)) __builtin_trap();
  }
  for (const auto& page : baseline->Pages) {
    if (page.URL.empty()) __builtin_trap();
    for (size_t i = 0; i < 4; ++i) {
      if (!inRange(page.Scores.Score[i])) __builtin_trap();
      if (const auto& r = page.Scores.Spread[i]; r && r->Min > r->Max) __builtin_trap();
    }
  }
  if (baseline->Findings) {
    std::set<std::string> fingerprints;
    for (const auto& g : *baseline->Findings) {
      if (g.Fingerprint.empty() || !fingerprints.insert(g.Fingerprint).second) __builtin_trap();
      for (const auto& page : g.Pages) {
        if (page.empty()) __builtin_trap();
      }
    }
  }
  return 0;
}
