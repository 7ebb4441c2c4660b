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
    EXPECT_TRUE(platform::WriteFile(file.Path(), text, 0600));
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
                              jar.file.Path());
  ASSERT_TRUE(s) << s.error().Message;

  // www.example.com gets the domain cookie (subdomains), its own, and the --cookie; never
  // other.org's.
  Session www = s->ForSite("www.example.com:8443");
  EXPECT_EQ(www.Hosts(), SiteHosts{"www.example.com"});
  EXPECT_EQ(www.RevealHeaderLines(),
            (std::vector<std::string>{"Authorization: Bearer tok-123456", "X-Test: v",
                                      "Cookie: lang=de-DE; sid=secret-session-1; pref=dark-mode"}));
  // The bare host is not www.example.com: its host-only cookie stays out.
  Session bare = s->ForSite("example.com");
  EXPECT_EQ(bare.RevealCookiePairs(),
            (std::vector<std::string>{"lang=de-DE", "sid=secret-session-1"}));
  Session none = s->ForSite("evil-example.com");
  EXPECT_EQ(none.RevealCookiePairs(), (std::vector<std::string>{"lang=de-DE"}));
  EXPECT_EQ(none.FileCookieCount(), 0u);
  EXPECT_EQ(none.CookieFileName(), jar.file.Path());

  // The file written back for wget: a --cookie bound to each of the site's hosts alone, the
  // rest as read.
  Session both = s->ForSite(SiteHosts{"Example.com:8080", "www.example.com"});
  EXPECT_EQ(both.RevealCookieFile(),
            "# Netscape HTTP Cookie File\n"
            "example.com\tFALSE\t/\tFALSE\t0\tlang\tde-DE\n"
            "www.example.com\tFALSE\t/\tFALSE\t0\tlang\tde-DE\n"
            ".example.com\tTRUE\t/\tTRUE\t0\tsid\tsecret-session-1\n"
            "www.example.com\tFALSE\t/app\tFALSE\t0\tpref\tdark-mode\n");
  EXPECT_EQ(s->ForSite("127.0.0.1:8080").RevealCookieFile(),
            "# Netscape HTTP Cookie File\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tlang\tde-DE\n");
}

TEST(Session, EachRequestCarriesWhatABrowserWouldSend) {
  CookieFile jar(
      "example.com\tTRUE\t/\tTRUE\t0\tsecure\tsecure-value\n"
      "example.com\tTRUE\t/\tFALSE\t0\tdomain\tdomain-value\n"
      "www.example.com\tFALSE\t/app\tFALSE\t0\tpath\tpath-value\n"
      "cdn.example.net\tFALSE\t/\tFALSE\t0\tcdn\tcdn-value\n");
  auto all = Session::FromFlags({"Authorization: Bearer tok-123456"}, {"flag=flag-value"},
                                jar.file.Path());
  ASSERT_TRUE(all) << all.error().Message;
  const Session site = all->ForSite(SiteHosts{"127.0.0.1", "www.example.com"});
  struct Case {
    const char* url;
    const char* wantHeaders;  // "Name: value" lines joined by " | "
  } cases[] = {
      // A site host: the headers, the --cookie, the file's cookies that cover it.
      {"https://www.example.com/app/x",
       "Authorization: Bearer tok-123456 | Cookie: flag=flag-value; secure=secure-value; "
       "domain=domain-value; path=path-value"},
      // Secure never over http; a path cookie only under its path ("/application" is not).
      {"http://www.example.com/application",
       "Authorization: Bearer tok-123456 | Cookie: flag=flag-value; domain=domain-value"},
      {"http://WWW.Example.com:8080?q",
       "Authorization: Bearer tok-123456 | Cookie: "
       "flag=flag-value; domain=domain-value"},
      // The same server under another name, or a sub-domain, is another host: no header and
      // no --cookie; only a file cookie whose domain covers it.
      {"http://localhost/", ""},
      {"http://img.example.com/a.png", "Cookie: domain=domain-value"},
      {"https://cdn.example.net/x.js", ""},
      {"http://127.0.0.1:9/", "Authorization: Bearer tok-123456 | Cookie: flag=flag-value"},
      {"not an address", ""},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const auto& line : site.ForRequest(c.url).RevealHeaderLines()) {
      got += (got.empty() ? "" : " | ") + line;
    }
    EXPECT_EQ(got, c.wantHeaders) << c.url;
  }
  EXPECT_TRUE(site.OnSite("http://127.0.0.1:8080/members"));
  EXPECT_FALSE(site.OnSite("http://localhost:8080/members"));
  EXPECT_FALSE(site.OnSite("http://sub.www.example.com/"));
}

TEST(Session, ExpiredCookiesOfTheFileAreDroppedAndSessionCookiesKept) {
  const std::time_t now = 1'800'000'000;
  CookieFile jar(
      "h.test\tFALSE\t/\tFALSE\t0\tsession\tkept-1\n"
      "h.test\tFALSE\t/\tFALSE\t1800000001.25\tlater\tkept-2\n"
      "h.test\tFALSE\t/\tFALSE\t1800000000\tnow\tgone-1\n"
      "h.test\tFALSE\t/\tFALSE\t1\told\tgone-2\n"
      "h.test\tFALSE\t/\tFALSE\t1799999999.9\tjust\tgone-3\n");
  auto s = Session::FromFlags({}, {}, jar.file.Path(), now);
  ASSERT_TRUE(s) << s.error().Message;
  EXPECT_EQ(s->ForSite("h.test").RevealCookiePairs(),
            (std::vector<std::string>{"session=kept-1", "later=kept-2"}));
  EXPECT_EQ(s->RevealCookies()[1].Expires, 1800000001);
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
      // Bytes that are not UTF-8, control characters and a ";" in a value: refused by place.
      {{"X-A: s3cr3t-\xff-value"}, {}, "", "--header #1: the value is not UTF-8 text"},
      {{"X-A: s3cr3t-\xc0\xaf-value"}, {}, "", "--header #1: the value is not UTF-8"},
      {{"X-A: s3cr3t\x01value"}, {}, "", "--header #1: the value holds a control"},
      {{"X-A: s3cr3t\x7fvalue"}, {}, "", "--header #1: the value holds a control"},
      {{}, {"a=1", "sid=s3cr3t\tvalue"}, "", "--cookie #2: the value holds a control"},
      {{}, {"sid=s3cr3t-\xfe"}, "", "--cookie #1: the value is not UTF-8"},
      // The file's values are held to the --cookie rules, named by file and line.
      {{}, {}, "h.test\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t;evil=1\n", ":1: the value holds a \";\""},
      {{},
       {},
       "h.test\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t\rX-Evil: 1\n",
       ":1: the value holds a line"},
      {{},
       {},
       std::string("h.test\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t") + '\0' + "v\n",
       ":1: the value holds a control"},
      {{}, {}, "h.test\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t\xff\n", ":1: the value is not UTF-8"},
      {{}, {}, "h.test\tFALSE\t/\tFALSE\tsoon\tsid\ts3cr3t-value\n", ":1: the fifth field"},
      {{}, {}, "h\x01.test\tFALSE\t/\tFALSE\t0\tsid\ts3cr3t-value\n", ":1: the cookie's domain"},
  };
  for (const auto& c : cases) {
    std::optional<CookieFile> jar;
    if (!c.file.empty()) jar.emplace(c.file);
    auto s = Session::FromFlags(c.headers, c.cookies, jar ? jar->file.Path() : "");
    ASSERT_FALSE(s) << c.wantPlace;
    EXPECT_NE(s.error().Message.find(c.wantPlace), std::string::npos) << s.error().Message;
    EXPECT_EQ(s.error().Message.find("s3cr3t"), std::string::npos) << s.error().Message;
    EXPECT_EQ(s.error().Message.find("evil"), std::string::npos) << s.error().Message;
    if (jar) {
      EXPECT_NE(s.error().Message.find(jar->file.Path()), std::string::npos);
    }
  }
  auto missing = Session::FromFlags({}, {}, "/nonexistent/cookies.txt");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message.find("/nonexistent/cookies.txt"), std::string::npos);
}

TEST(Session, AHeaderValueMayHoldATabAndUtf8Text) {
  auto s = Session::FromFlags({"X-A: a\tb", "X-Name: Zoë 👋"}, {"c=ü"}, "");
  ASSERT_TRUE(s) << s.error().Message;
  EXPECT_EQ(s->RevealPlainHeaderLines(), (std::vector<std::string>{"X-A: a\tb", "X-Name: Zoë 👋"}));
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

TEST(Session, ScrubMasksTheJsonSpellingsOfEveryWriter) {
  auto s = Session::FromFlags({"X-A: tab\there/<b>&'q\"\\z"}, {}, "");
  ASSERT_TRUE(s);
  auto u = Session::FromFlags({"X-U: Zoë-😀-secret"}, {}, "");
  ASSERT_TRUE(u);
  struct Case {
    const Session* session;
    std::string spelling;
  } cases[] = {
      // JSON.stringify
      {&*s, R"(tab\there/<b>&'q\"\\z)"},
      // "/" escaped as well
      {&*s, R"(tab\there\/<b>&'q\"\\z)"},
      // Lighthouse's report page: <, > and & as \u escapes, lower- or upper-case digits
      {&*s, R"(tab\there/\u003cb\u003e\u0026'q\"\\z)"},
      {&*s, R"(tab\there/\u003Cb\u003E\u0026'q\"\\z)"},
      // HTML
      {&*s, "tab\there/&lt;b&gt;&amp;&#39;q&quot;\\z"},
      // Python's json.dumps: everything past ASCII escaped, astral characters as pairs
      {&*u, R"(Zo\u00eb-\ud83d\ude00-secret)"},
      {&*u, "Zoë-😀-secret"},
  };
  for (const auto& c : cases) {
    const std::string text = "{\"v\":\"" + c.spelling + "\"}";
    EXPECT_EQ(Scrub(text, *c.session), "{\"v\":\"****\"}") << c.spelling;
  }
}

TEST(Session, ScrubFileRewritesOnlyAFileThatHeldASecret) {
  auto s = Session::FromFlags({"X-Api-Key: key-0123456789"}, {}, "");
  ASSERT_TRUE(s);
  auto dir = platform::TempDir::Create("kwa_scrub_");
  ASSERT_TRUE(dir);
  const std::string dirty = dir->Path() + "/a.json", clean = dir->Path() + "/b.json";
  ASSERT_TRUE(platform::WriteFile(dirty, "{\"h\":\"key-0123456789\"}"));
  ASSERT_TRUE(platform::WriteFile(clean, "{}"));
  ASSERT_TRUE(ScrubFile(dirty, *s));
  ASSERT_TRUE(ScrubFile(clean, *s));
  EXPECT_EQ(*platform::ReadFile(dirty), "{\"h\":\"****\"}");
  EXPECT_EQ(*platform::ReadFile(clean), "{}");
  EXPECT_FALSE(ScrubFile(dir->Path() + "/missing", *s));
}

}  // namespace
}  // namespace kwa::config
