#include "discovery/url_filter.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

constexpr auto kExcluded = LeftOutReason::kExcluded;
constexpr auto kNotIncluded = LeftOutReason::kNotIncluded;

/// Each case is one command line's expressions and the URLs it keeps or leaves out.
TEST(UrlFilter, KeepsWhatSomeIncludeAndNoExcludeMatch) {
  struct Case {
    const char* name;
    std::vector<std::string> include, exclude;
    std::vector<std::pair<const char*, std::optional<LeftOutReason>>> urls;
  } cases[] = {
      {"no expression keeps everything", {}, {}, {{"https://h/", std::nullopt}}},
      {"an exclude is searched anywhere in the URL",
       {},
       {"/blog/"},
       {{"https://h/blog/post", kExcluded},
        {"https://h/en/blog/", kExcluded},
        {"https://h/blog", std::nullopt},
        {"https://h/blogs/", std::nullopt}}},
      {"the query is part of the URL",
       {},
       {"[?&]sort="},
       {{"https://h/list?page=2&sort=a", kExcluded}, {"https://h/list?page=2", std::nullopt}}},
      {"scheme and host are part of the URL",
       {"^https://docs\\."},
       {},
       {{"https://docs.h/a", std::nullopt},
        {"http://docs.h/a", kNotIncluded},
        {"https://h/docs.html", kNotIncluded}}},
      {"$ anchors at the end",
       {},
       {"\\.pdf$"},
       {{"https://h/a.pdf", kExcluded}, {"https://h/a.pdf?dl=1", std::nullopt}}},
      {"any of several includes keeps",
       {"/en/", "/de/"},
       {},
       {{"https://h/en/a", std::nullopt},
        {"https://h/de/a", std::nullopt},
        {"https://h/fr/a", kNotIncluded}}},
      {"an exclude wins over an include and is named first",
       {"/shop/"},
       {"/cart", "checkout"},
       {{"https://h/shop/a", std::nullopt},
        {"https://h/shop/cart", kExcluded},
        {"https://h/shop/checkout", kExcluded},
        {"https://h/cart", kExcluded},
        {"https://h/about", kNotIncluded}}},
  };
  for (const auto& c : cases) {
    auto filter = UrlFilter::Make(c.include, c.exclude);
    ASSERT_TRUE(filter) << c.name << ": " << filter.error().Message;
    EXPECT_EQ(filter->KeepsEverything(), c.include.empty() && c.exclude.empty()) << c.name;
    for (const auto& [url, want] : c.urls) {
      EXPECT_EQ(filter->Check(url), want) << c.name << ": " << url;
    }
  }
}

TEST(UrlFilter, ABadExpressionNamesItsFlag) {
  auto include = UrlFilter::Make({"ok", "(unclosed"}, {});
  ASSERT_FALSE(include);
  EXPECT_EQ(
      include.error().Message.rfind("invalid argument \"(unclosed\" for \"--include\" flag: ", 0),
      0u)
      << include.error().Message;
  auto exclude = UrlFilter::Make({"fine"}, {"a**"});
  ASSERT_FALSE(exclude);
  EXPECT_NE(exclude.error().Message.find("\"a**\" for \"--exclude\" flag: bad repetition"),
            std::string::npos)
      << exclude.error().Message;
}

}  // namespace
}  // namespace kwa::discovery
