#include "discovery/fetch.h"

#include <gtest/gtest.h>

#include "discovery/url.h"
#include "local_site.h"
#include "moved_site.h"
#include "platform/console.h"
#include "test_support.h"

namespace kwa::discovery {
namespace {

using kwa::testing::LocalSite;
using kwa::testing::MovedSite;

TEST(SiteStart, TheLandedHostAndWhetherTheWholeHostMoved) {
  struct Case {
    const char* start;
    const char* landed;
    const char* landed_host;  // "" : not redirected to another host
    const char* moved_base;
  };
  const Case cases[] = {
      {"http://localhost:8", "http://127.0.0.1:8/", "127.0.0.1:8", "http://127.0.0.1:8"},
      {"http://example.com", "https://www.example.com/", "www.example.com",
       "https://www.example.com"},
      {"http://example.com/blog", "https://www.example.com/blog/", "www.example.com",
       "https://www.example.com/blog"},
      {"http://example.com/a%7e", "http://www.example.com/a~", "www.example.com",
       "http://www.example.com/a%7e"},
      // Only the home page moved: the host is the site's, but no path is known to move.
      {"http://example.com", "https://www.example.com/en/", "www.example.com", ""},
      {"http://example.com", "http://[::1]:81/", "[::1]:81", "http://[::1]:81"},
      // Same host: another scheme, another path, another letter case, or no fetch at all.
      {"http://example.com", "https://example.com/", "", ""},
      {"http://example.com", "http://example.com/start", "", ""},
      {"http://Example.COM", "http://example.com/", "", ""},
      {"http://example.com", "", "", ""},
      {"not a url", "http://example.com/", "", ""},
  };
  for (const auto& c : cases) {
    SiteStart s = SiteStartFrom(c.start, c.landed);
    EXPECT_EQ(s.LandedHost, c.landed_host) << c.start << " -> " << c.landed;
    EXPECT_EQ(s.MovedBase, c.moved_base) << c.start << " -> " << c.landed;
    EXPECT_EQ(s.Redirected(), *c.landed_host != '\0');
    EXPECT_EQ(s.LandedURL, s.Redirected() ? c.landed : "");
    if (s.Redirected()) {
      EXPECT_TRUE(s.OnSite(s.Host));
      EXPECT_TRUE(s.OnSite(c.landed_host));
    }
    EXPECT_FALSE(s.OnSite("other.test"));
    EXPECT_FALSE(s.OnSite(""));
  }
}

TEST(SameAddress, NormalisesOnlyWhatNamesTheSameAddress) {
  const std::pair<const char*, const char*> same[] = {
      {"http://h:8", "http://h:8/"},           {"HTTP://H:8/a", "http://h:8/a"},
      {"http://h/a/./b/../c", "http://h/a/c"}, {"http://h/%7e%2f", "http://h/~%2F"},
      {"http://h?q=1", "http://h/?q=1"},
  };
  // AddressKey gives one text exactly where SameAddress sees one address.
  for (auto [a, b] : same) {
    EXPECT_TRUE(SameAddress(a, b)) << a << " " << b;
    EXPECT_EQ(AddressKey(a), AddressKey(b));
  }
  const std::pair<const char*, const char*> differ[] = {
      {"http://h/a", "http://h/a/"},
      {"http://h/a", "https://h/a"},
      {"http://h/a", "http://h:80/a"},
      {"http://h/A", "http://h/a"},
      {"http://h/?q=1", "http://h/?q=2"},
      {"http://h/%2F", "http://h//"},
      {"/relative", "/relative"},
      {"http://h/a", ""},
      // Without a host, dot segments that leave "//" at the start of the path do not make
      // one: "htt:/.//x/p" is no address on host "x".
      {"htt:/.//x/p", "htt://x/p"},
      {"http:/.//x/p", "http://x/p"},
  };
  for (auto [a, b] : differ) {
    EXPECT_FALSE(SameAddress(a, b)) << a << " " << b;
    if (std::string_view(a) != b) {
      EXPECT_NE(AddressKey(a), AddressKey(b)) << a << " " << b;
    }
  }
}

TEST(SplitOrigin, CutsAfterTheAuthorityAsWritten) {
  auto s = SplitOrigin("https://user@Host.test:8443/p/a?q=/x#f");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Origin, "https://user@Host.test:8443");
  EXPECT_EQ(s->Rest, "/p/a?q=/x#f");
  EXPECT_EQ(SplitOrigin("http://h?q")->Rest, "?q");
  EXPECT_EQ(SplitOrigin("http://[::1]:8")->Origin, "http://[::1]:8");
  EXPECT_EQ(SplitOrigin("http://[::1]:8")->Rest, "");
  EXPECT_FALSE(SplitOrigin("/path").has_value());
  EXPECT_FALSE(SplitOrigin("mailto:a@b").has_value());
}

TEST(ResolveStart, KeepsTheStartPageAndAnnouncesAMoveOnce) {
  MovedSite<LocalSite> site;
  site.Page("/", "<title>Home</title>");
  {
    console::Capture out;
    SiteStart s = ResolveStart(site.OldUrl());
    EXPECT_EQ(s.LandedURL, site.Url("/"));
    EXPECT_EQ(s.MovedBase, site.Url());
    ASSERT_TRUE(s.Page.has_value() && s.Page->has_value());
    EXPECT_EQ((*s.Page)->Body, "<title>Home</title>");
    EXPECT_EQ(out.Text(), "[INFO] The start address " + site.OldUrl() + " redirects to " +
                              site.Url("/") + " on another host; following the site's links on " +
                              "localhost:" + std::to_string(site.Port()) +
                              " and 127.0.0.1:" + std::to_string(site.Port()) + ".\n");
  }
  {
    console::Capture out;
    SiteStart s = ResolveStart(site.Url());
    EXPECT_FALSE(s.Redirected());
    EXPECT_EQ(out.Text(), "");
  }
  {
    console::Capture out;
    SiteStart s = ResolveStart("http://127.0.0.1:1");
    ASSERT_TRUE(s.Page.has_value());
    EXPECT_FALSE(s.Page->has_value());
    EXPECT_FALSE(s.Redirected());
  }
  EXPECT_EQ(site.Hits("/"), 3) << "one request on each host, then one on the unmoved address";
}

TEST(UseSession, TheSiteGetsTheSessionAndOtherHostsNothing) {
  LocalSite site;
  site.Page("/", "home");
  auto session = config::Session::FromFlags({"Authorization: Bearer tok-0123456789"},
                                            {"sid=cookie-0123456789"}, "");
  ASSERT_TRUE(session);
  UseSession(*session, {"127.0.0.1"});
  // The same server under another name is another host: it must get nothing.
  const std::string elsewhere = "http://localhost:" + std::to_string(site.Port()) + "/";
  ASSERT_TRUE(FetchPage(site.Url("/")));
  ASSERT_TRUE(FetchPage(elsewhere));
  UseSession(config::Session(), {});
  ASSERT_TRUE(FetchPage(site.Url("/")));

  auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Headers["Authorization"], "Bearer tok-0123456789");
  EXPECT_EQ(requests[0].Headers["Cookie"], "sid=cookie-0123456789");
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(requests[i].Headers.count("Authorization"), 0u) << i;
    EXPECT_EQ(requests[i].Headers.count("Cookie"), 0u) << i;
  }
}

}  // namespace
}  // namespace kwa::discovery
