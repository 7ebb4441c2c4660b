#include "discovery/sitemap.h"
#include "discovery/url.h"

#include <gtest/gtest.h>

#include "local_site.h"
#include "moved_site.h"
#include "platform/console.h"
#include "platform/files.h"
#include "test_support.h"

namespace kwa::discovery {
namespace {

using kwa::testing::LocalSite;
using kwa::testing::MovedSite;
using Strings = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return kwa::testing::ReadFixture("discovery/" + name);
}

std::string UrlSet(const Strings& locs) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                    R"(<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const auto& l : locs) xml += "<url><loc>" + l + "</loc></url>";
  return xml + "</urlset>";
}

std::string Index(const Strings& locs) {
  std::string xml = R"(<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
  for (const auto& l : locs) xml += "<sitemap><loc>" + l + "</loc></sitemap>";
  return xml + "</sitemapindex>";
}

TEST(DecodeSitemap, ReadsLocalNamesOfEntriesInAnyNamespace) {
  auto doc = DecodeSitemap(Fixture("sitemap_namespaced.xml"));
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->Sitemaps.empty());
  // Character references and CDATA are decoded, white space is left for the caller, the
  // image extension's loc is no page, an entry without loc reads as empty.
  EXPECT_EQ(doc->URLs, (Strings{"\n      https://example.com/a?x=1&y=2\n    ",
                                "https://example.com/b?p=<1>&q", "/relative", ""}));
}

TEST(DecodeSitemap, RejectsWhatIsNotStrictUTF8XML) {
  const std::pair<const char*, std::string> bad[] = {
      {"not well-formed", "<urlset><url><loc>https://x/a</loc></url>"},
      {"truncated", UrlSet({"https://x/a"}).substr(0, 90)},
      {"latin-1 declared",
       R"(<?xml version="1.0" encoding="ISO-8859-1"?><urlset><url><loc>https://x/a</loc></url></urlset>)"},
      {"utf-16 byte-order mark", std::string("\xFF\xFE<\0u\0", 6)},
      {"invalid utf-8", "<urlset><url><loc>https://x/\xFF</loc></url></urlset>"},
      {"unbound prefix", "<urlset><url><x:loc>https://x/a</x:loc></url></urlset>"},
      {"binary", std::string("\x1f\x8b\x08\x00\x00\x00", 6)},
      {"empty", ""},
  };
  for (const auto& [name, xml] : bad) EXPECT_FALSE(DecodeSitemap(xml).has_value()) << name;

  EXPECT_TRUE(DecodeSitemap(R"(<?xml version="1.0" encoding="utf-8"?><r/>)").has_value());
  EXPECT_TRUE(DecodeSitemap("\xEF\xBB\xBF<r/>").has_value()) << "a UTF-8 byte-order mark is fine";
}

TEST(NormalizeURLs, GluesRelativeEntriesAndDropsDuplicates) {
  EXPECT_EQ(NormalizeURLs(
                {"", "#top", "/contact", "about", "HTTPS://x/y", "http://other/z", "/contact",
                 "https://b/p", "https://b", "https://B/", "/", "https://b/%70", "https://b/p/"},
                "https://b"),
            (Strings{"https://b/contact", "https://babout", "https://bHTTPS://x/y",
                     "http://other/z", "https://b/p", "https://b", "https://b/p/"}))
      << "one page written several ways is listed once, as first written";
  // Spellings in normal form and others, in both orders, with duplicates between them.
  EXPECT_EQ(NormalizeURLs({"https://b/a/./c", "https://b/a/c", "https://B/a/c", "https://b/x",
                           "https://b/a/../x", "https://B/x", "https://b/%7e", "https://b/~",
                           "https://b/x", "https://b/y"},
                          "https://b"),
            (Strings{"https://b/a/./c", "https://b/x", "https://b/%7e", "https://b/y"}));
}

TEST(NormalizeURLs, SaysWhetherTheListNeedsNoEncoding) {
  // The answer lets the run skip its encoding pass, so a wrong "true" would let a space or a
  // Latin-1 byte through to the tools: every "true" is checked against the encoder itself.
  struct Case {
    Strings urls;
    bool inNormalForm;
  };
  for (const Case& c : {
           Case{{"https://b/p", "https://b/caf%C3%A9?ref=s&v=2", "/contact#top"}, true},
           Case{{"https://b/p", "https://b/a b"}, false},
           Case{{"https://b/caf\xe9"}, false},
           Case{{"https://b/%7e"}, false},
           Case{{"https://b/%zz"}, false},
           Case{{"https://B/p"}, false},
           Case{{"https://b"}, false},
       }) {
    bool inNormalForm = !c.inNormalForm;
    Strings kept = NormalizeURLs(c.urls, "https://b", inNormalForm);
    EXPECT_EQ(inNormalForm, c.inNormalForm) << c.urls.back();
    EXPECT_EQ(kept, NormalizeURLs(c.urls, "https://b")) << "the same list either way";
    if (inNormalForm) {
      for (const auto& u : kept) EXPECT_FALSE(NeedsEncoding(u)) << u;
    }
  }
}

TEST(ParseSitemapURL, FollowsIndexesInOrderAndSurvivesFailuresAndCycles) {
  LocalSite s;
  s.Page("/index.xml", Index({s.Url("/one.xml"), "  " + s.Url("/broken.xml") + "  ",
                              s.Url("/index.xml"), s.Url("/two.xml"), s.Url("/one.xml")}) +
                           "");
  s.Page("/one.xml", UrlSet({s.Url("/1a"), s.Url("/1b")}));
  s.Page("/broken.xml", "oops", "text/plain", 500);
  s.Page("/two.xml", Index({s.Url("/index.xml"), s.Url("/three.xml")}));
  s.Page("/three.xml", UrlSet({s.Url("/3a"), "  ", s.Url("/1a")}));

  auto got = ParseSitemapURL(s.Url("/index.xml"));
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(*got, (Strings{s.Url("/1a"), s.Url("/1b"), s.Url("/3a"), "", s.Url("/1a")}));
  EXPECT_EQ(s.Hits("/index.xml"), 1);
  EXPECT_EQ(s.Hits("/one.xml"), 1);
  EXPECT_EQ(s.Hits("/broken.xml"), 1);

  EXPECT_EQ(ParseSitemapURL(s.Url("/broken.xml")).error().Message, "status code 500");
  EXPECT_EQ(ParseSitemapURL(s.Url("/absent.xml")).error().Message, "status code 404");
}

TEST(ParseSitemapURL, FallsBackToThePatternOnDocumentsThatAreNoSitemap) {
  LocalSite s;
  s.Page("/html.xml",
         "<html><p><loc> https://x/a?b=1&amp;c </loc><loc>/rel</loc><LOC>https://x/up</LOC>"
         "<loc>ftp://x/f</loc><loc>https://x/b</loc>");
  s.Page("/gz.xml",
         kwa::testing::Slurp(std::string(kwa::testing::kSourceDir) +
                             "/tests/fixtures/discovery/hello.gz"),
         "application/octet-stream");
  s.Page("/other.xml", R"(<feed><entry><loc>https://x/entry</loc></entry></feed>)");
  auto got = ParseSitemapURL(s.Url("/html.xml"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Strings{"https://x/a?b=1&amp;c", "https://x/b"}));
  EXPECT_EQ(ParseSitemapURL(s.Url("/gz.xml")).value(), Strings{});
  // Well-formed without any entry: the pattern runs and finds the nested location.
  EXPECT_EQ(ParseSitemapURL(s.Url("/other.xml")).value(), Strings{"https://x/entry"});
}

TEST(DiscoverSitemap, TriesTheFourLocationsInOrder) {
  LocalSite s;
  s.Page("/sitemap.xml", "not a sitemap");
  s.Page("/sitemap_index.xml", Index({s.Url("/a.xml"), s.Url("/b.xml")}));
  s.Page("/a.xml", UrlSet({"/p1", s.Url("/p2")}));
  s.Page("/b.xml", UrlSet({s.Url("/p2"), "https://elsewhere/p3"}));
  auto got = DiscoverSitemap(s.Url());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Label, "sitemap");
  EXPECT_EQ(got->URLs, (Strings{s.Url("/p1"), s.Url("/p2"), "https://elsewhere/p3"}));
  EXPECT_EQ(s.Hits("/sitemap-index.xml"), 0);
}

TEST(DiscoverSitemap, ListsThePagesOfAMovedHostUnderTheirNewNames) {
  MovedSite<LocalSite> s;
  s.Page("/", "home");
  const std::string old = s.OldUrl();
  // Entries on either host and elsewhere, relative ones, and one page under both names.
  s.Page("/sitemap.xml",
         UrlSet({"/a", old + "/b?x=1", s.Url("/a"), "https://elsewhere.test/p", s.Url("/c")}));
  console::Capture out;
  SiteStart start = ResolveStart(old);
  auto got = DiscoverSitemap(old, start);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->URLs,
            (Strings{s.Url("/a"), s.Url("/b?x=1"), "https://elsewhere.test/p", s.Url("/c")}));
  // Without a resolved start, or one for another address, entries stay as the sitemap says.
  for (const SiteStart& other : {SiteStart{}, ResolveStart(s.Url())}) {
    auto plain = DiscoverSitemap(old, other);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->URLs, (Strings{old + "/a", old + "/b?x=1", s.Url("/a"),
                                    "https://elsewhere.test/p", s.Url("/c")}));
  }
}

TEST(OnMovedHost, RenamesTheStartHostOnlyWhenTheWholeHostMoved) {
  const Strings urls = {"http://a.test/x",     "https://a.test/y?q", "http://a.test:81/z",
                        "http://www.a.test/x", "http://b.test/",     "/relative"};
  EXPECT_EQ(OnMovedHost(urls, SiteStartFrom("http://a.test", "https://www.a.test/")),
            (Strings{"https://www.a.test/x", "https://www.a.test/y?q", "http://a.test:81/z",
                     "http://www.a.test/x", "http://b.test/", "/relative"}));
  EXPECT_EQ(OnMovedHost(urls, SiteStartFrom("http://a.test", "https://www.a.test/en/")), urls);
  EXPECT_EQ(OnMovedHost(urls, SiteStartFrom("http://a.test", "https://a.test/")), urls);
}

TEST(DiscoverSitemap, WhiteSpaceOnlyEntryWinsWithAnEmptyList) {
  LocalSite s;
  s.Page("/sitemaps/sitemap.xml", UrlSet({"   "}));
  auto got = DiscoverSitemap(s.Url());
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->URLs.empty());
  EXPECT_EQ(s.Hits("/sitemap.xml") + s.Hits("/sitemap_index.xml") + s.Hits("/sitemap-index.xml"),
            3);
}

TEST(DiscoverSitemap, FailsWhenNoLocationYieldsAnything) {
  LocalSite s;
  s.Page("/sitemap.xml", UrlSet({}));
  s.Page("/sitemap_index.xml", UrlSet({"https://x/a"}), "application/xml", 204);
  EXPECT_EQ(DiscoverSitemap(s.Url()).error().Message, "no usable sitemap found");
  EXPECT_EQ(DiscoverSitemap("http://127.0.0.1:1").error().Message, "no usable sitemap found");
}

}  // namespace
}  // namespace kwa::discovery
