#include "config/session.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/files.h"

namespace kwa::config {
namespace {

/// A cookie file in a fresh temporary file, removed with the returned object.
struct CookieFile {
  platform::TempFile file;
  explicit CookieFile(const std::string& text)
      : file(*platform::TempFile::Create("kwa_cookies_", ".txt")) {
    EXPECT_TRUE(platform::WriteFile(file.path(), text, 0600));
  }
};

const char* kCurlJar =
    "# Netscape HTTP Cookie File\n"
    "# https://curl.se/docs/http-cookies.html\n"
    "\n"
    "#HttpOnly_.example.com\tTRUE\t/\tTRUE\t0\tsid\tsecret-session-1\n"
    "www.example.com\tFALSE\t/app\tFALSE\t1999999999\tpref\tdark-mode\n"
    "other.org\tFALSE\t/\tFALSE\t0\ttrack\tother-site-value\r\n";

TEST(Session, ParsesFlagsAndACookieJarAndKeepsOnlyTheSitesCookies) {
  CookieFile jar(kCurlJar);
  auto s = Session::FromFlags({"Authorization:  Bearer tok-123456 ", "X-Test:v"}, {"lang=de-DE"},
                              jar.file.path());
  ASSERT_TRUE(s) << s.error().message;

  // www.example.com gets the domain cookie (subdomains), its own, and the --cookie; never
  // other.org's.
  Session www = s->ForSite("www.example.com:8443");
  EXPECT_EQ(www.RevealHeaderLines(),
            (std::vector<std::string>{"Authorization: Bearer tok-123456", "X-Test: v",
                                      "Cookie: lang=de-DE; sid=secret-session-1; pref=dark-mode"}));
  Session bare = s->ForSite("example.com");
  EXPECT_EQ(bare.RevealCookiePairs(),
            (std::vector<std::string>{"lang=de-DE", "sid=secret-session-1", "pref=dark-mode"}));
  Session none = s->ForSite("evil-example.com");
  EXPECT_EQ(none.RevealCookiePairs(), (std::vector<std::string>{"lang=de-DE"}));

  // The file written back for wget: a --cookie bound to the site's host, the rest as read.
  EXPECT_EQ(bare.RevealCookieFile("www.example.com:8080"),
            "# Netscape HTTP Cookie File\n"
            ".example.com\tTRUE\t/\tFALSE\t0\tlang\tde-DE\n"
            ".example.com\tTRUE\t/\tTRUE\t0\tsid\tsecret-session-1\n"
            "www.example.com\tFALSE\t/app\tFALSE\t0\tpref\tdark-mode\n");
  EXPECT_EQ(bare.ForSite("127.0.0.1").RevealCookieFile("127.0.0.1:8080"),
            "# Netscape HTTP Cookie File\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tlang\tde-DE\n");
}

TEST(Session, CookieDomainMatching) {
  struct Case {
    const char* domain;
    bool sub;
    const char* host;
    bool want;
  } cases[] = {
      {"example.com", false, "example.com", true},
      {"Example.COM", false, "example.com:8080", true},
      {"example.com", false, "www.example.com", false},
      {".example.com", true, "www.example.com", true},
      {"example.com", true, "a.b.example.com", true},
      {"example.com", true, "badexample.com", false},
      {"127.0.0.1", false, "127.0.0.1:39001", true},
      {"127.0.0.1:8080", true, "127.0.0.1:39001", true},
      {"", true, "example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CookieDomainMatches(c.domain, c.sub, c.host), c.want)
        << c.domain << " " << c.sub << " " << c.host;
  }
}

TEST(Session, MalformedInputIsRefusedWithItsPlaceAndNeverItsValue) {
  struct Case {
    std::vector<std::string> headers, cookies;
    std::string file;  // cookie file text, or "" for none
    std::string wantPlace;
  } cases[] = {
      {{"X-Ok: 1", "Bearer s3cr3t-value"}, {}, "", "--header #2"},
      {{": s3cr3t-value"}, {}, "", "--header #1"},
      {{"X-Bad: s3cr3t-value\r\nX-Evil: 1"}, {}, "", "--header #1"},
      {{}, {"s3cr3t-value"}, "", "--cookie #1"},
      {{}, {"a=s3cr3t-value; b=2"}, "", "--cookie #1"},
      {{}, {}, "# c\nexample.com\tTRUE\t/\tFALSE\t0\tsid s3cr3t-value\n", ":2:"},
      {{}, {}, "example.com\tyes\t/\tFALSE\t0\tsid\ts3cr3t-value\n", ":1:"},
      {{}, {}, "\n\n\tTRUE\t/\tFALSE\t0\tsid\ts3cr3t-value\n", ":3:"},
  };
  for (const auto& c : cases) {
    std::optional<CookieFile> jar;
    if (!c.file.empty()) jar.emplace(c.file);
    auto s = Session::FromFlags(c.headers, c.cookies, jar ? jar->file.path() : "");
    ASSERT_FALSE(s) << c.wantPlace;
    EXPECT_NE(s.error().message.find(c.wantPlace), std::string::npos) << s.error().message;
    EXPECT_EQ(s.error().message.find("s3cr3t"), std::string::npos) << s.error().message;
    if (jar) {
      EXPECT_NE(s.error().message.find(jar->file.path()), std::string::npos);
    }
  }
  auto missing = Session::FromFlags({}, {}, "/nonexistent/cookies.txt");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("/nonexistent/cookies.txt"), std::string::npos);
}

TEST(Session, PrintingShowsNamesOnly) {
  auto s = Session::FromFlags({"Authorization: Bearer tok-123456"}, {"sid=abcdef"}, "");
  ASSERT_TRUE(s);
  std::ostringstream out;
  out << *s;
  EXPECT_EQ(out.str(), "Authorization: ****; Cookie sid=****");
  EXPECT_EQ(out.str(), s->Masked());
  EXPECT_EQ(Session().Masked(), "none");
}

TEST(Session, ScrubMasksEveryValueInEveryEscapedSpelling) {
  auto s = Session::FromFlags({"Authorization: Bearer tok/<12>&\"x", "X-Short: ab"},
                              {"sid=cookie-value-1"}, "");
  ASSERT_TRUE(s);
  const std::string text =
      "raw Bearer tok/<12>&\"x; json \"tok\\/<12>&\\\"x\"; html tok/&lt;12&gt;&amp;&quot;x;"
      " script tok/\\u003c12\\u003e\\u0026\\\"x; cookie sid=cookie-value-1; short ab stays";
  std::string clean = Scrub(text, *s);
  for (const char* leak : {"tok/", "tok\\/", "cookie-value-1"}) {
    EXPECT_EQ(clean.find(leak), std::string::npos) << leak << " in " << clean;
  }
  EXPECT_NE(clean.find("short ab stays"), std::string::npos) << clean;
  EXPECT_EQ(Scrub(text, Session()), text);
}

TEST(Session, ScrubFileRewritesOnlyAFileThatHeldASecret) {
  auto s = Session::FromFlags({"X-Api-Key: key-0123456789"}, {}, "");
  ASSERT_TRUE(s);
  auto dir = platform::TempDir::Create("kwa_scrub_");
  ASSERT_TRUE(dir);
  const std::string dirty = dir->path() + "/a.json", clean = dir->path() + "/b.json";
  ASSERT_TRUE(platform::WriteFile(dirty, "{\"h\":\"key-0123456789\"}"));
  ASSERT_TRUE(platform::WriteFile(clean, "{}"));
  ASSERT_TRUE(ScrubFile(dirty, *s));
  ASSERT_TRUE(ScrubFile(clean, *s));
  EXPECT_EQ(*platform::ReadFile(dirty), "{\"h\":\"****\"}");
  EXPECT_EQ(*platform::ReadFile(clean), "{}");
  EXPECT_FALSE(ScrubFile(dir->path() + "/missing", *s));
}

}  // namespace
}  // namespace kwa::config
