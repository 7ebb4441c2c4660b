/// robots.txt files as a site serves them: any bytes, read for our token, then asked about a
/// few paths. The first line of the input is also taken as a path of its own, so patterns
/// meet paths shaped like them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/fetch.h"
#include "discovery/robots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rules = kwa::discovery::RobotsRules::Parse(text, kwa::discovery::kProductToken);
  std::string_view first = text.substr(0, text.find('\n'));
  for (std::string_view url : {std::string_view("http://h/"), std::string_view("http://h/a/b?c=d"),
                               std::string_view("http://h/%E3%83%84$*")}) {
    (void)rules.Allowed(kwa::discovery::RobotsPath(url));
  }
  (void)rules.Allowed(kwa::discovery::RobotsPath("http://h/" + std::string(first)));
  for (const auto& rule : rules.Rules()) {
    // A pattern is stored normalised: normalising it again must change nothing.
    if (kwa::discovery::NormalizeRobotsText(rule.Pattern) != rule.Pattern) __builtin_trap();
  }
  return 0;
}
