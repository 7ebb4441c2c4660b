#include "audit/resource_address.h"

#include <array>

#include "platform/text.h"

namespace kwa::audit {
namespace {

/// Parameter names that pages add to defeat caches and that say nothing about the resource.
constexpr std::array<std::string_view, 10> kCacheBusters = {
    "v", "ver", "version", "rev", "_", "cb", "t", "ts", "hash", "build",
};

bool isCacheBuster(std::string_view parameter) {
  const std::string name = platform::AsciiLower(parameter.substr(0, parameter.find('=')));
  for (std::string_view buster : kCacheBusters) {
    if (name == buster) return true;
  }
  return false;
}

}  // namespace

std::string ResourceAddress(std::string_view url) {
  if (platform::AsciiLower(url.substr(0, 5)) == "data:") {
    return std::string(url);
  }
  url = url.substr(0, url.find('#'));
  const size_t mark = url.find('?');
  if (mark == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, mark));
  const std::string_view query = url.substr(mark + 1);
  // "?1234": one token and no parameter at all is a version stamp.
  if (query.find_first_of("=&") == std::string_view::npos) return out;
  std::string kept;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view parameter = query.substr(start, end - start);
    if (!parameter.empty() && !isCacheBuster(parameter)) {
      if (!kept.empty()) kept += '&';
      kept += parameter;
    }
    start = end + 1;
  }
  if (!kept.empty()) out += "?" + kept;
  return out;
}

}  // namespace kwa::audit
