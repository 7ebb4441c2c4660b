#include "pipeline/site.h"

#include <gtest/gtest.h>

#include "pipeline/skip.h"

namespace kwa::pipeline {
namespace {

TEST(SiteAddress, BaseAndDomain) {
  struct Case {
    const char* address;
    const char* base;
    const char* domain;
  } cases[] = {
      {"https://example.com///", "https://example.com", "example.com"},
      {"https://www.Example.COM/shop/", "https://www.Example.COM/shop", "Example.COM"},
      {"http://wwwexample.com", "http://wwwexample.com", "wwwexample.com"},
      {"http://www.www.a.b", "http://www.www.a.b", "www.a.b"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"http://www.a.b:81", "http://www.a.b:81", "a.b:81"},
      {"ftp://files.a.b", "ftp://files.a.b", "files.a.b"},
      {"//cdn.a.b/x", "//cdn.a.b/x", "cdn.a.b"},
      {"http://[::1]:9000", "http://[::1]:9000", "[::1]:9000"},
  };
  for (const auto& c : cases) {
    auto site = ParseSiteAddress(c.address);
    ASSERT_TRUE(site.has_value()) << c.address;
    EXPECT_EQ(site->BaseURL, c.base);
    EXPECT_EQ(site->Domain, c.domain);
  }
}

TEST(SiteAddress, AddressesWithoutHostAreRejected) {
  for (const char* bad : {"not-a-url", "example.com", "http://", "", "/path/only", "http://a b.c",
                          " https://example.com"}) {
    auto site = ParseSiteAddress(bad);
    ASSERT_FALSE(site.has_value()) << bad;
    EXPECT_EQ(site.error().Message, "invalid URL. Provide a valid URL like https://example.com");
  }
}

TEST(Skip, NamesAreLowerCasedTrimmedAndNonEmpty) {
  EXPECT_EQ(ParseSkip(" Observatory , ZAP,"), (SkipSet{"observatory", "zap"}));
  EXPECT_EQ(ParseSkip(""), SkipSet{});
  EXPECT_EQ(ParseSkip(",,\t,"), SkipSet{});
  EXPECT_EQ(ParseSkip("lighthouse,axe"), (SkipSet{"lighthouse", "axe"}));
}

}  // namespace
}  // namespace kwa::pipeline
