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

/// Addresses on either side of the quick reading of an address already in normal form: each
/// key is the one the full parse gives, whichever way it was found.
TEST(AddressKey, QuickReadingAgreesWithTheFullParse) {
  const std::pair<const char*, const char*> cases[] = {
      // In normal form already: their own key, with "/" for an empty path.
      {"https://www.example.test/catalog/p.html?ref=sitemap&v=2#top",
       "https://www.example.test/catalog/p.html?ref=sitemap&v=2#top"},
      {"http://127.0.0.1:8080/p", "http://127.0.0.1:8080/p"},
      {"http://h/.a/..b/...", "http://h/.a/..b/..."},
      {"http://h/a.?..#.", "http://h/a.?..#."},
      {"http://h/p?a=/./b", "http://h/p?a=/./b"},
      {"http://h/%C3%A9", "http://h/%C3%A9"},
      {"http://h/%2F", "http://h/%2F"},
      {"http://h/a//b", "http://h/a//b"},
      {"http://h", "http://h/"},
      {"http://h?q", "http://h/?q"},
      {"http://h#f", "http://h/#f"},
      {"http://h:8080", "http://h:8080/"},
      // Each needs the full parse for one thing.
      {"http://H/p", "http://h/p"},
      {"HTTP://h/p", "http://h/p"},
      {"http://h/a/./b", "http://h/a/b"},
      {"http://h/a/../b", "http://h/b"},
      {"http://h/a/.", "http://h/a/"},
      {"http://h/..", "http://h/"},
      {"http://h/%7e", "http://h/~"},
      {"http://h/%7E", "http://h/~"},
      {"http://h/%c3%a9", "http://h/%C3%A9"},
      {"http://h/%2f", "http://h/%2F"},
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/a%zz", "http://h/a%25zz"},
      {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
      {"http://h/a\tb", "http://h/ab"},
      {"http://127.000.0.1/p", "http://127.000.0.1/p"},
      {"http://1.2.3/p", "http://1.2.3/p"},
      {"http://[::1]/p", "http://[::1]/p"},
      {"http://u@h/p", "http://u@h/p"},
      {"http://h:/p", "http://h:/p"},
      {"h://x/y", "h://x/y"},
  };
  for (auto [text, want] : cases) {
    const std::string key = AddressKey(text);
    EXPECT_EQ(key, want) << text;
    EXPECT_EQ(AddressKey(key), key) << "a key is its own key: " << text;
    EXPECT_TRUE(SameAddress(text, want)) << text;
    if (IsOwnAddressKey(text)) {
      EXPECT_EQ(key, text) << text;
    }
  }
  // Two "#" make no URL: the text is its own key, and no address.
  EXPECT_EQ(AddressKey("http://h/p?x#a#b"), "http://h/p?x#a#b");
  EXPECT_FALSE(SameAddress("http://h/p?x#a#b", "http://h/p?x#a#b"));
  EXPECT_FALSE(IsOwnAddressKey("http://h/p?x#a#b"));
  EXPECT_TRUE(IsOwnAddressKey("https://www.example.test/catalog/p.html?ref=sitemap&v=2"));
  EXPECT_TRUE(IsOwnAddressKey("http://127.0.0.1:8080/%C3%A9"));
  EXPECT_FALSE(IsOwnAddressKey("http://h")) << "its key ends in \"/\"";
  EXPECT_FALSE(IsOwnAddressKey("http://H/"));
  EXPECT_FALSE(IsOwnAddressKey("http://h/a/../b"));
  EXPECT_FALSE(IsOwnAddressKey(""));
}

/// NeedsEncoding says exactly when EncodeReference changes the text.
TEST(EncodeReference, NeedsEncodingSaysWhenTheTextChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/p?q=1&r=%C3%A9#f", "http://h/p?q=1&r=%C3%A9#f"},
      {"http://h/%2f%7E", "http://h/%2f%7E"},
      {"", ""},
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/a\tb\r\n", "http://h/ab"},
      {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
      {"http://h/\xE9", "http://h/%E9"},
      {"http://h/{x}|^`\\\"<>", "http://h/%7Bx%7D%7C%5E%60%5C%22%3C%3E"},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/%4", "http://h/%254"},
      {"http://h/%zz", "http://h/%25zz"},
      {"%41", "%41"},
  };
  for (auto [text, want] : cases) {
    EXPECT_EQ(EncodeReference(text), want) << text;
    EXPECT_EQ(NeedsEncoding(text), std::string_view(text) != want) << text;
  }
}

}  // namespace
}  // namespace kwa::discovery
