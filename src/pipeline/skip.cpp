#include "pipeline/skip.h"

#include "platform/text.h"

namespace kwa::pipeline {

SkipSet ParseSkip(std::string_view text) {
  SkipSet skip;
  for (const std::string& name : platform::SplitList(text)) skip.insert(platform::AsciiLower(name));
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
