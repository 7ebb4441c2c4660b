#include "discovery/login.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

TEST(LoginDetector, DefaultRuleAndACustomPattern) {
  struct Case {
    const char* pattern;
    const char* requested;
    const char* final;
    bool want;
  } cases[] = {
      {"", "http://s/account", "http://s/login?next=%2Faccount", true},
      {"", "http://s/account", "http://s/users/Sign-In", true},
      {"", "http://s/account", "https://sso.example.com/SignIn/", true},
      {"", "http://s/account", "http://s/account/", false},         // the same page
      {"", "http://s/account", "", false},                          // not known
      {"", "http://s/login", "http://s/login?retry=1", false},      // asked for a login page
      {"", "http://s/account", "http://s/home?from=login", false},  // only the query says so
      {"", "http://s/account", "http://login.s/", false},           // only the host says so
      {"", "http://s/account", "http://s/logout-done", false},
      {"/auth/", "http://s/account", "http://s/auth/start", true},
      {"/auth/", "http://s/account", "http://s/login", false},
      {"/auth/", "http://s/auth/x", "http://s/auth/x", false},
  };
  for (const auto& c : cases) {
    auto d = LoginDetector::Create(c.pattern);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->RedirectedToLogin(c.requested, c.final), c.want)
        << c.pattern << " " << c.requested << " -> " << c.final;
  }
}

TEST(LoginDetector, AnInvalidPatternIsRefusedNamingTheFlag) {
  auto d = LoginDetector::Create("(unclosed");
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().Message.find("--login-url"), std::string::npos);
}

}  // namespace
}  // namespace kwa::discovery
