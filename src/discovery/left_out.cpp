#include "discovery/left_out.h"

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

int64_t LeftOut::Total() const {
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  return total;
}

std::string LeftOut::Text() const {
  std::string text;
  for (size_t i = 0; i < kLeftOutReasons; ++i) {
    if (counts[i] == 0) continue;
    if (!text.empty()) text += ", ";
    text +=
        std::to_string(counts[i]) + " " + std::string(LeftOutText(static_cast<LeftOutReason>(i)));
  }
  return text;
}

}  // namespace kwa::discovery
