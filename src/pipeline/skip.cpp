#include "pipeline/skip.h"

#include <cctype>

namespace kwa::pipeline {

SkipSet parseSkip(std::string_view text) {
  SkipSet skip;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string name;
    for (char c : text.substr(start, comma - start)) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t b = name.find_first_not_of(" \t\n\r\v\f");
    size_t e = name.find_last_not_of(" \t\n\r\v\f");
    if (b != std::string::npos) skip.insert(name.substr(b, e - b + 1));
    start = comma + 1;
  }
  return skip;
}

}  // namespace kwa::pipeline
