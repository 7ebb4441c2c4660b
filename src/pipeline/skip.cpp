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

std::string JoinSkipValues(const std::vector<std::string>& values) {
  std::string joined;
  for (const auto& v : values) {
    if (!joined.empty()) joined += ',';
    joined += v;
  }
  return joined;
}

std::vector<std::string> UnknownSkipNames(const SkipSet& skip) {
  std::vector<std::string> unknown;
  for (const auto& name : skip) {
    bool known = false;
    for (const char* k : kSkipNames) known = known || name == k;
    if (!known) unknown.push_back(name);
  }
  return unknown;
}

std::string UnknownSkipWarning(const SkipSet& skip) {
  const auto unknown = UnknownSkipNames(skip);
  if (unknown.empty()) return "";
  std::string names;
  for (const auto& n : unknown) names += (names.empty() ? "\"" : ", \"") + n + "\"";
  std::string known;
  for (const char* k : kSkipNames) known += (known.empty() ? "" : ",") + std::string(k);
  // Names reach the console as typed: a control character is shown as "?", never sent raw.
  for (char& c : names) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return "--skip " + names + (unknown.size() == 1 ? " names" : " name") +
         " no tool and skips nothing (known: " + known + ")";
}

}  // namespace kwa::pipeline
