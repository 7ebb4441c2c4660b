#include "discovery/robots.h"

#include <gtest/gtest.h>

namespace kwa::discovery {
namespace {

constexpr const char* kToken = "RadAzedoZez";

/// Each case is one robots.txt and the paths it allows or refuses to our crawler.
TEST(RobotsRules, DecideAsRfc9309Says) {
  struct Case {
    const char* name;
    const char* robots;
    std::vector<std::pair<const char*, bool>> paths;  // path, allowed
  } cases[] = {
      {"no rules allow everything", "", {{"/", true}, {"/a?b", true}}},
      {"the star group applies when none names us",
       "User-agent: *\nDisallow: /private/\n",
       {{"/private/x", false}, {"/private", true}, {"/public", true}}},
      {"our group replaces the star group",
       "User-agent: *\nDisallow: /\n\nUser-agent: radazedozez\nDisallow: /tmp\n",
       {{"/", true}, {"/tmp/a", false}, {"/tmpx", false}}},
      {"our group without rules allows everything",
       "User-agent: *\nDisallow: /\nUser-agent: RadAzedoZez\n",
       {{"/", true}, {"/x", true}}},
      {"a blank line does not end the agent lines",
       "User-agent: RadAzedoZez\n\nUser-agent: other\nDisallow: /x\n",
       {{"/", true}, {"/x", false}}},
      {"a version after the token still names us",
       "User-agent: RadAzedoZez/2.0\nDisallow: /a\nUser-agent: *\nDisallow: /b\n",
       {{"/a", false}, {"/b", true}}},
      {"a longer name is another crawler",
       "User-agent: RadAzedoZezBot\nDisallow: /a\nUser-agent: *\nDisallow: /b\n",
       {{"/a", true}, {"/b", false}}},
      {"agent lines in a row share one group",
       "User-agent: other\nUser-agent: *\nDisallow: /shared\n",
       {{"/shared/1", false}}},
      {"a rule line ends the agent lines: the next agent starts a new group",
       "User-agent: *\nDisallow: /a\nUser-agent: other\nDisallow: /b\n",
       {{"/a", false}, {"/b", true}}},
      {"groups for us are combined",
       "User-agent: RadAzedoZez\nDisallow: /a\nUser-agent: x\nDisallow: /c\n"
       "User-agent: RadAzedoZez\nDisallow: /b\n",
       {{"/a", false}, {"/b", false}, {"/c", true}}},
      {"rules before any agent line belong to no group",
       "Disallow: /\nUser-agent: *\nDisallow: /x\n",
       {{"/", true}, {"/x", false}}},
      {"the longest match wins either way",
       "User-agent: *\nDisallow: /shop\nAllow: /shop/open\nDisallow: /shop/open/closed\n",
       {{"/shop/a", false}, {"/shop/open/1", true}, {"/shop/open/closed/1", false}}},
      {"allow wins a tie", "User-agent: *\nDisallow: /page\nAllow: /page\n", {{"/page", true}}},
      {"allow wins a tie in any order",
       "User-agent: *\nAllow: /p*\nDisallow: /p*\n",
       {{"/p1", true}}},
      {"wildcards and the end anchor",
       "User-agent: *\nDisallow: /*.pdf$\nDisallow: /*?sort=\nDisallow: /a*b*c\n",
       {{"/doc.pdf", false},
        {"/doc.pdf?x=1", true},
        {"/doc.pdfx", true},
        {"/list?sort=asc", false},
        {"/list?page=2&sort=asc", true},
        {"/axxbyyc", false},
        {"/axxbyy", true}}},
      {"a $ inside a pattern is a plain character",
       "User-agent: *\nDisallow: /a$b\n",
       {{"/a$b", false}, {"/a", true}}},
      {"an empty disallow allows", "User-agent: *\nDisallow:\n", {{"/", true}}},
      {"percent-encoding: unreserved escapes decode, others stay",
       "User-agent: *\nDisallow: /%7Euser/\nDisallow: /a%2fb\nDisallow: /caf\xC3\xA9\n",
       {{"/~user/x", false},
        {"/%7euser/x", false},
        {"/a%2Fb", false},
        {"/a/b", true},
        {"/caf%C3%A9", false},
        {"/caf%c3%a9/menu", false}}},
      {"an escaped star is a literal star",
       "User-agent: *\nDisallow: /file-%2A.html\n",
       {{"/file-%2A.html", false}, {"/file-x.html", true}}},
      {"keys without case, comments, blanks, CR line ends and a byte-order mark",
       "\xEF\xBB\xBFUSER-AGENT : *   # everyone\r\n  disallow:\t/x # not /y\r\n"
       "Crawl-delay: 5\rDISALLOW: /z\r\n",
       {{"/x", false}, {"/y", true}, {"/z", false}}},
      {"a pattern without a leading slash starts at the root",
       "User-agent: *\nDisallow: secret\n",
       {{"/secret", false}, {"/a/secret", true}}},
      {"lines without a colon are skipped",
       "User-agent *\nDisallow /\nUser-agent: *\n",
       {{"/", true}}},
      {"the robots.txt itself is always allowed",
       "User-agent: *\nDisallow: /\n",
       {{"/robots.txt", true}, {"/", false}}},
  };
  for (const auto& c : cases) {
    RobotsRules rules = RobotsRules::Parse(c.robots, kToken);
    for (const auto& [path, allowed] : c.paths) {
      EXPECT_EQ(rules.Allowed(RobotsPath(std::string("http://h:8") + path)), allowed)
          << c.name << ": " << path;
    }
  }
}

TEST(RobotsRules, ListsSitemapsFromAnywhere) {
  RobotsRules rules = RobotsRules::Parse(
      "Sitemap: https://h/one.xml\nUser-agent: other\nsitemap:https://h/two.xml # c\n"
      "Disallow: /\nSitemap:\n",
      kToken);
  EXPECT_EQ(rules.Sitemaps(), (std::vector<std::string>{"https://h/one.xml", "https://h/two.xml"}));
  EXPECT_TRUE(rules.Allowed("/"));
}

TEST(RobotsRules, DisallowAllRefusesEverything) {
  EXPECT_FALSE(RobotsRules::DisallowAll().Allowed("/"));
  EXPECT_FALSE(RobotsRules::DisallowAll().Allowed("/a"));
  EXPECT_TRUE(RobotsRules().Allowed("/a"));
}

TEST(RobotsRules, ReadsNoFurtherThanTheLimit) {
  std::string text = "User-agent: *\n";
  text += std::string(kMaxRobotsBytes, '\n');
  text += "Disallow: /\n";
  EXPECT_TRUE(RobotsRules::Parse(text, kToken).Allowed("/a"));
}

TEST(RobotsPath, IsPathAndQueryWithoutFragment) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"http://h:8", "/"},
      {"http://h:8/", "/"},
      {"http://h:8?q=1", "/?q=1"},
      {"https://h/a/b?c=d#frag", "/a/b?c=d"},
      {"https://h/a%7e%2f%zz b", "/a~%2F%25zz%20b"},
      {"not a url", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(RobotsPath(c.url), c.want) << c.url;
}

TEST(RobotsOrigin, IsSchemeAndAuthorityInLowerCase) {
  EXPECT_EQ(RobotsOrigin("HTTPS://User:pw@Example.COM:8443/a b?c#d"), "https://example.com:8443");
  EXPECT_EQ(RobotsOrigin("http://h?q"), "http://h");
  EXPECT_EQ(RobotsOrigin("http:///path"), std::nullopt);
  EXPECT_EQ(RobotsOrigin("/relative"), std::nullopt);
}

TEST(RobotsOrigin, IsTheHostTheUrlParserReads) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
    const char* path;
  };
  const Case cases[] = {
      // A tab or line break inside is dropped by the parser that fetches the page, so the
      // origin is that of host "h", not none.
      {"https:/\t/h/private/page", "https://h", "/private/page"},
      {"https:\n//h/private/page", "https://h", "/private/page"},
      {"https://h\t:8443/p", "https://h:8443", "/p"},
      {" \x01https://H/p\t ", "https://h", "/p"},
      // No host the parser reads: no origin.
      {"https:/h/p", std::nullopt, "/"},
      {"https:h/p", std::nullopt, "/"},
      {"https://", std::nullopt, "/"},
      {"http://h\x01x/p", std::nullopt, "/p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RobotsOrigin(c.url), c.origin) << c.url;
    EXPECT_EQ(RobotsPath(c.url), c.path) << c.url;
  }
}

TEST(RobotsRules, RunsOfStarsAreOneStarAndLongPatternsAreCut) {
  // All three lines fit within what is read of a robots.txt.
  auto rules = RobotsRules::Parse("User-agent: *\nDisallow: /a" + std::string(500000, '*') +
                                      "b\nAllow: " + std::string(1000, '*') + "/c\nDisallow: /" +
                                      std::string(10000, 'x') + "\n",
                                  kToken);
  ASSERT_EQ(rules.Rules().size(), 3u);
  EXPECT_EQ(rules.Rules()[0].Pattern, "/a*b");
  EXPECT_EQ(rules.Rules()[1].Pattern, "*/c");
  EXPECT_EQ(rules.Rules()[2].Pattern, "/" + std::string(kMaxRobotsPattern - 1, 'x'));
  EXPECT_FALSE(rules.Allowed("/a/b"));
  EXPECT_TRUE(rules.Allowed("/a/c"));
  EXPECT_FALSE(rules.Allowed("/" + std::string(kMaxRobotsPattern + 5, 'x')));
}

TEST(RobotsPatternMatches, StarsStayCheapOnLongInput) {
  // Many stars against a long path that almost matches: a backtracking matcher would take
  // exponential time here; this one answers at once.
  std::string pattern = "/";
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "b";
  std::string path = "/" + std::string(2000, 'a');
  EXPECT_FALSE(RobotsPatternMatches(pattern, path));
  EXPECT_TRUE(RobotsPatternMatches(pattern, path + "b"));
}

}  // namespace
}  // namespace kwa::discovery
