#include "discovery/left_out.h"

#include <limits>

namespace kwa::discovery {

std::string_view LeftOutText(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kExcluded:
      return "excluded by --exclude";
    case LeftOutReason::kNotIncluded:
      return "not matched by --include";
    case LeftOutReason::kRobots:
      return "disallowed by robots.txt";
  }
  return "left out";
}

namespace {

/// a + b for counts of 0 or more, held at the largest 64-bit value.
int64_t saturatingSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<int64_t>::max();
  return sum;
}

}  // namespace

void LeftOut::AddMany(LeftOutReason r, int64_t n) {
  if (n <= 0) return;
  int64_t& c = Counts[static_cast<size_t>(r)];
  c = saturatingSum(c, n);
}

int64_t LeftOut::Total() const {
  int64_t total = 0;
  for (int64_t c : Counts) total = saturatingSum(total, c < 0 ? 0 : c);
  return total;
}

std::string LeftOut::Text() const {
  std::string text;
  for (size_t i = 0; i < kLeftOutReasons; ++i) {
    if (Counts[i] == 0) continue;
    if (!text.empty()) text += ", ";
    text +=
        std::to_string(Counts[i]) + " " + std::string(LeftOutText(static_cast<LeftOutReason>(i)));
  }
  return text;
}

}  // namespace kwa::discovery
