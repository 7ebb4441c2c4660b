#include "audit/session_extension.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "audit/browser_cookies.h"
#include "platform/files.h"

namespace kwa::audit {
namespace {

using nlohmann::json;

/// The session of a site served as 127.0.0.1 and www.example.com.
config::Session SiteSession(const std::string& jar = "") {
  std::optional<platform::TempFile> file;
  if (!jar.empty()) {
    file.emplace(*platform::TempFile::Create("kwa_jar_", ".txt"));
    EXPECT_TRUE(platform::WriteFile(file->Path(), jar, 0600));
  }
  auto s = config::Session::FromFlags({"Authorization: Bearer t0k"}, {"sid=1"},
                                      file ? file->Path() : "");
  EXPECT_TRUE(s) << s.error().Message;
  return s->ForSite(config::SiteHosts{"127.0.0.1", "www.example.com"});
}

TEST(SessionExtension, TheRulesMatchTheSitesHostsAndNoOther) {
  const std::string pattern = SiteHostsPattern({"127.0.0.1", "www.example.com"});
  RE2 re(pattern);
  ASSERT_TRUE(re.ok()) << pattern;
  struct Case {
    const char* url;
    bool match;
  } cases[] = {
      {"http://127.0.0.1:8080/members", true},    {"https://www.example.com/", true},
      {"wss://www.example.com/socket", true},     {"http://127.0.0.1/?q", true},
      {"http://localhost:8080/pixel.png", false}, {"http://127.0.0.10/", false},
      {"http://127.0.0.1.evil.test/", false},     {"https://cdn.www.example.com/a.js", false},
      {"https://wwwxexample.com/", false},        {"https://evil.test/?u=http://127.0.0.1/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RE2::PartialMatch(c.url, re), c.match) << c.url;
}

TEST(SessionExtension, SecureCookiesGoOnlyOverHttpsAndHeadersAlone) {
  const config::Session session =
      SiteSession("www.example.com\tFALSE\t/\tTRUE\t0\tsec\tsecure-value\n");
  auto rules = json::parse(SessionExtension(session, true).Rules);
  ASSERT_EQ(rules.size(), 2u) << rules.dump();
  EXPECT_EQ(rules[0]["action"]["requestHeaders"].dump(),
            R"([{"header":"Authorization","operation":"set","value":"Bearer t0k"},)"
            R"({"header":"Cookie","operation":"set","value":"sid=1"}])");
  EXPECT_EQ(rules[1]["priority"], 2);
  EXPECT_EQ(rules[1]["condition"]["regexFilter"],
            "^https://(127\\.0\\.0\\.1|www\\.example\\.com)(:[0-9]+)?[/?#]");
  EXPECT_EQ(rules[1]["action"]["requestHeaders"][1]["value"], "sid=1; sec=secure-value");

  // Without cookies (Lighthouse sets them in the browser): the headers only.
  auto headersOnly = json::parse(SessionExtension(session, false).Rules);
  ASSERT_EQ(headersOnly.size(), 1u);
  EXPECT_EQ(headersOnly[0]["action"]["requestHeaders"].size(), 1u);
  // No host known: no rule at all rather than one for every host.
  auto unbound = config::Session::FromFlags({"X-A: b"}, {}, "");
  ASSERT_TRUE(unbound);
  EXPECT_EQ(SessionExtension(*unbound, true).Rules, "[]");
}

TEST(BrowserCookies, EachCookieIsScopedAsItsSourceSays) {
  const config::Session session = SiteSession(
      ".example.com\tTRUE\t/\tFALSE\t0\tdomain\td-value\n"
      "www.example.com\tFALSE\t/app\tTRUE\t4102444800\thost\th-value\n");
  EXPECT_EQ(BrowserCookies(session, "https://www.example.com/app").dump(),
            // The --cookie on each site host alone, by address (no Domain attribute).
            R"([{"name":"sid","path":"/","url":"https://127.0.0.1/","value":"1"},)"
            R"({"name":"sid","path":"/","url":"https://www.example.com/","value":"1"},)"
            // A domain cookie keeps its domain; a host-only one its host, Secure and expiry.
            R"({"domain":".example.com","name":"domain","path":"/","value":"d-value"},)"
            R"({"expires":4102444800.0,"name":"host","path":"/app","secure":true,)"
            R"("url":"https://www.example.com/app","value":"h-value"}])");
  // A page over http: the Secure cookie is not set (Chromium would send it to a loopback
  // host over http).
  EXPECT_EQ(BrowserCookies(session, "http://127.0.0.1:8080/members").dump(),
            R"([{"name":"sid","path":"/","url":"http://127.0.0.1/","value":"1"},)"
            R"({"name":"sid","path":"/","url":"http://www.example.com/","value":"1"},)"
            R"({"domain":".example.com","name":"domain","path":"/","value":"d-value"}])");
}

}  // namespace
}  // namespace kwa::audit
