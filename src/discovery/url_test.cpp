#include "discovery/url.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

/// Links resolve to the address a browser goes to (the URL standard), which is not always
/// what RFC 3986 alone gives: a same-scheme link without "//" is relative, another special
/// scheme always names a host, and a backslash in an http link is a slash.
TEST(ParsedURL, ResolvesTrickyLinksAsABrowserDoes) {
  struct Case {
    const char* page;
    const char* link;
    const char* want;  // nullptr: the link does not resolve
  } cases[] = {
      // Dot segments that leave "//" at the start of the path keep the page's host.
      {"http://h:8/", "http:/a/..//evil.example/p", "http://h:8//evil.example/p"},
      {"http://h:8/", "/a/..//evil.example/p", "http://h:8//evil.example/p"},
      {"http://h:8/d/", "a/../..//evil.example/p", "http://h:8//evil.example/p"},
      {"http://h:8/", "/.//evil.example/p", "http://h:8//evil.example/p"},
      {"http://h:8/", "./..///a/b", "http://h:8///a/b"},
      {"http://h:8/d/e/", "./../..///a/b", "http://h:8///a/b"},
      {"http://h:8/d/", ".///a/b", "http://h:8/d///a/b"},
      {"http://h:8/", "HTTP:/a/..//evil.example/p", "http://h:8//evil.example/p"},
      // Same scheme without "//": relative to the page.
      {"http://h:8/dir/page", "http:path", "http://h:8/dir/path"},
      {"http://h:8/dir/page", "http:/root", "http://h:8/root"},
      {"http://h:8/dir/page?q=1", "http:", "http://h:8/dir/page?q=1"},
      {"http://h:8/dir/page", "http:?x=2", "http://h:8/dir/page?x=2"},
      {"http://h:8/", "http:cript:/eVil", "http://h:8/cript:/eVil"},
      {"http://h:8/dir/", "http:a:b/../c", "http://h:8/dir/c"},
      // A host named outright, with its scheme or without.
      {"http://h:8/", "http://other.example/p", "http://other.example/p"},
      {"https://h/", "//other.example/p", "https://other.example/p"},
      {"http://h:8/", "https:other.example/p", "https://other.example/p"},
      {"http://h:8/", "https:///other.example/p", "https://other.example/p"},
      {"https://h/", "http:/other.example/p", "http://other.example/p"},
      // Backslashes read as slashes in http links, before the query only.
      {"http://h:8/", "\\\\other.example\\p", "http://other.example/p"},
      {"http://h:8/a/", "b\\c?d\\e", "http://h:8/a/b/c?d%5Ce"},
      // Empty, fragment-only and query-only links; spaces and controls around a link.
      {"http://h:8/a/b?q=1#top", "", "http://h:8/a/b?q=1"},
      {"http://h:8/a/b?q=1", "#frag", "http://h:8/a/b?q=1"},
      {"http://h:8/a/b?q=1", "?x=2", "http://h:8/a/b?x=2"},
      {"http://h:8/a/b", " \x01/c \x1f", "http://h:8/c"},
      {"http://h:8/a/b", "/t\tab\n", "http://h:8/tab"},
      // Schemes outside the special ones resolve by RFC 3986 alone; a path that starts with
      // "//" without a host is written so that it cannot read as one.
      {"http://h:8/", "mailto:a@b.example", "mailto:a@b.example"},
      {"http://h:8/", "foo:/a/..//x", "foo:/.//x"},
      {"http://h:8/", "foo:bar\\baz", "foo:bar%5Cbaz"},
      // IPv6 hosts keep the text they were written with.
      {"http://[::1]:8080/x/y", "z", "http://[::1]:8080/x/z"},
      {"http://[::1]:8080/x/y", "//[::2]/", "http://[::2]/"},
      {"http://h:8/", "http://[::1", nullptr},
  };
  for (const auto& c : cases) {
    auto page = ParsedURL::Parse(c.page);
    ASSERT_TRUE(page.has_value()) << c.page;
    auto got = page->Resolve(c.link);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.link << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<none>"), c.want) << c.page << " + " << c.link;
    }
  }
}

TEST(ParsedURL, HostOfAPageAndOfItsLinksMatch) {
  for (const char* page : {"http://h:8/a", "http://[::1]:8080/", "https://Example.COM/"}) {
    auto parsed = ParsedURL::Parse(page);
    ASSERT_TRUE(parsed.has_value()) << page;
    auto link = parsed->Resolve("b/c");
    ASSERT_TRUE(link.has_value()) << page;
    EXPECT_EQ(HostOf(*link), parsed->Host()) << *link;
  }
  EXPECT_EQ(HostOf("relative/path"), std::nullopt);
}

}  // namespace
}  // namespace kwa::discovery
