#include "audit/resource_address.h"

#include <gtest/gtest.h>

namespace kwa::audit {
namespace {

TEST(ResourceAddress, TakesOutFragmentsAndCacheBustersOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/static/app.js?v=1234", "http://h/static/app.js"},
      {"http://h/app.js?1234", "http://h/app.js"},
      {"http://h/app.js?abc123def", "http://h/app.js"},
      {"http://h/page#top", "http://h/page"},
      {"http://h/app.js?v=1#x", "http://h/app.js"},
      {"http://h/app.js?id=3&v=2", "http://h/app.js?id=3"},
      {"http://h/app.js?VER=2&lang=de&_=99", "http://h/app.js?lang=de"},
      {"http://h/a.css?ts&cb=1&t=5&rev=9&hash=ab&build=7&version=2", "http://h/a.css"},
      {"http://h/img?w=200&h=100", "http://h/img?w=200&h=100"},
      {"http://h/x?vid=1&tv=2", "http://h/x?vid=1&tv=2"},  // names only alike are kept
      {"http://h/x?a=1&&b=2&", "http://h/x?a=1&b=2"},
      {"http://h/x?", "http://h/x"},
      {"http://h/x", "http://h/x"},
      {"", ""},
      {"data:image/svg+xml;a#b?c", "data:image/svg+xml;a#b?c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResourceAddress(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kwa::audit
