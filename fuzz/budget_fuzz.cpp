/// The budget file (--budget): any bytes, read as a budget. A budget that loads holds only
/// limits the checker can apply; a refusal is one printable line of UTF-8, however deep or
/// strange the value it names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "budget/budget.h"

namespace {

/// Well-formed UTF-8 without C0 control characters.
bool PrintableUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || c < 0x20) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto budget = kwa::budget::ParseBudget(text, "b.json");
  if (!budget) {
    if (!PrintableUtf8(budget.error().Message)) __builtin_trap();
    return 0;
  }
  if (budget->Rules.empty()) __builtin_trap();
  for (const auto& rule : budget->Rules) {
    if (rule.PageLimits.empty() && !rule.HasSiteLimits()) __builtin_trap();
    for (const auto* limits : {&rule.PageLimits, &rule.SiteLimits, &rule.FindingLimits}) {
      for (const auto& limit : *limits) {
        if (!(limit.Value >= 0)) __builtin_trap();
      }
    }
    (void)rule.Matches("https://example.org/a?b");
  }
  return 0;
}
