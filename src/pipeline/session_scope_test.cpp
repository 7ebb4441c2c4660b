#include "pipeline/session_scope.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

TEST(SessionScope, AToolThatCannotLimitTheHeadersIsNamedOnceUnlessLeftOut) {
  auto headers = config::Session::FromFlags({"Authorization: Bearer t0k"}, {}, "");
  auto cookies = config::Session::FromFlags({}, {"sid=1"}, "");
  ASSERT_TRUE(headers && cookies);
  struct Case {
    const config::Session* session;
    std::string skip;
    size_t lines;
  } cases[] = {
      {&*headers, "", 1},
      {&*headers, "axe,sitespeed", 0},
      // Cookies are set in its browser scoped to the page's host: nothing to warn of.
      {&*cookies, "", 0},
  };
  for (const auto& c : cases) {
    RunFlags flags;
    flags.Session = *c.session;
    flags.SkipTools = c.skip;
    auto lines = UnscopedHeaderWarnings(flags);
    flags.DiscoverOnly = true;
    EXPECT_TRUE(UnscopedHeaderWarnings(flags).empty()) << "nothing is audited";
    ASSERT_EQ(lines.size(), c.lines) << c.skip;
    if (c.lines == 1) {
      EXPECT_NE(lines[0].find("sitespeed.io"), std::string::npos);
      EXPECT_NE(lines[0].find("--skip sitespeed"), std::string::npos);
    }
  }
}

TEST(SessionScope, PagesOnOtherHostsGoWithoutTheSession) {
  auto all = config::Session::FromFlags({"X-A: b"}, {}, "");
  ASSERT_TRUE(all);
  const config::Session site = all->ForSite(config::SiteHosts{"example.com", "www.example.com"});
  const std::vector<std::string> pages = {"https://example.com/", "https://www.example.com/a",
                                          "https://blog.example.com/", "http://localhost/"};
  EXPECT_EQ(PagesWithoutSession(site, pages),
            (std::vector<std::string>{"https://blog.example.com/", "http://localhost/"}));
  EXPECT_TRUE(PagesWithoutSession(config::Session(), pages).empty());
  EXPECT_EQ(StartHosts("https://WWW.Example.com:8443/x"), config::SiteHosts{"www.example.com"});
}

}  // namespace
}  // namespace kwa::pipeline
