/// A fetched page: any bytes, measured (status, indexability, words, title) and searched for
/// links, which are resolved against the page's address. The last line of the input is also
/// resolved as one link, and a link that names no host of its own must stay on the page's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/crawler.h"
#include "discovery/metrics.h"
#include "discovery/url.h"

namespace kwa::discovery {
namespace {

constexpr const char* kPages[] = {
    "http://h:8/",
    "http://h:8/a/b/page.html?q=1",
    "https://example.com/dir/",
    "http://[::1]:8080/x/y",
};

/// True when the URL standard keeps the page's host for `ref`: no scheme of its own (or the
/// page's own special scheme) and no two slashes or backslashes where a host would start.
bool NamesNoHost(std::string_view ref, std::string_view pageScheme) {
  std::string s;
  for (char c : ref) {
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  }
  std::string_view v(s);
  while (!v.empty() && static_cast<unsigned char>(v.front()) <= 0x20) v.remove_prefix(1);
  v = v.substr(0, v.find('#'));
  size_t colon = v.find(':');
  size_t i = 0;
  while (i < v.size() &&
         ((v[i] >= 'a' && v[i] <= 'z') || (v[i] >= 'A' && v[i] <= 'Z') ||
          (i > 0 && ((v[i] >= '0' && v[i] <= '9') || v[i] == '+' || v[i] == '-' || v[i] == '.')))) {
    ++i;
  }
  if (i > 0 && i == colon) {
    std::string scheme(v.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(c | 0x20);
    if (scheme != pageScheme) return false;
    v.remove_prefix(colon + 1);
  }
  auto slash = [](char c) { return c == '/' || c == '\\'; };
  return !(v.size() >= 2 && slash(v[0]) && slash(v[1]));
}

}  // namespace
}  // namespace kwa::discovery

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kwa::discovery;
  if (size == 0) return 0;
  const std::string_view pageURL = kPages[data[0] % std::size(kPages)];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  (void)ExtractPageMetrics(body, 200 + data[0] % 300);

  auto page = ParsedURL::Parse(pageURL);
  if (!page) std::abort();
  for (const auto& link : ExtractLinks(body, *page)) {
    // Every link is an absolute address without a fragment, and reads back as one.
    if (link.find('#') != std::string::npos || !ParsedURL::Parse(link)) std::abort();
  }

  const std::string_view ref = body.substr(body.rfind('\n') + 1);
  const std::string scheme(pageURL.substr(0, pageURL.find(':')));
  if (auto resolved = page->Resolve(ref); resolved && NamesNoHost(ref, scheme)) {
    if (HostOf(*resolved) != page->Host()) std::abort();
  }
  return 0;
}
