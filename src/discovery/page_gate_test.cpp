#include "discovery/page_gate.h"

#include <gtest/gtest.h>

#include <map>

#include "discovery/fetch.h"

namespace kwa::discovery {
namespace {

/// A gate over fixed robots.txt texts per origin, counting how often each origin was read.
class Gate {
 public:
  Gate(std::vector<std::string> include, std::vector<std::string> exclude,
       std::map<std::string, std::string> robots)
      : robots_(std::move(robots)),
        gate_(
            *UrlFilter::Make(include, exclude),
            [this](const std::string& origin) {
              ++reads_[origin];
              auto it = robots_.find(origin);
              return it == robots_.end() ? RobotsRules()
                                         : RobotsRules::Parse(it->second, kProductToken);
            },
            false) {}

  PageGate& operator*() { return gate_; }
  PageGate* operator->() { return &gate_; }
  int Reads(const std::string& origin) { return reads_[origin]; }

 private:
  std::map<std::string, std::string> robots_;
  std::map<std::string, int> reads_;
  PageGate gate_;
};

TEST(PageGate, FiltersFirstThenAsksEachOriginsRobotsOnce) {
  Gate gate({}, {"/drafts/"},
            {{"http://a.test", "User-agent: *\nDisallow: /drafts/\nDisallow: /secret\n"},
             {"https://b.test:8443", "User-agent: RadAzedoZez\nDisallow: /\n"}});
  EXPECT_EQ(gate->Check("http://a.test/drafts/1"), LeftOutReason::kExcluded);
  EXPECT_EQ(gate.Reads("http://a.test"), 0) << "a filtered URL needs no robots.txt";
  EXPECT_EQ(gate->Check("http://a.test/secret?x"), LeftOutReason::kRobots);
  EXPECT_EQ(gate->Check("HTTP://A.test/ok"), std::nullopt);
  EXPECT_EQ(gate->Check("https://b.test:8443/page"), LeftOutReason::kRobots);
  EXPECT_EQ(gate->Check("http://b.test/page"), std::nullopt) << "another scheme, another origin";
  EXPECT_EQ(gate.Reads("http://a.test"), 1) << "one origin spelt in two cases";
  EXPECT_EQ(gate.Reads("https://b.test:8443"), 1);
  EXPECT_EQ(gate.Reads("http://b.test"), 1);
}

TEST(PageGate, RobotsAreAskedForTheHostTheParserReadsAndAnAddressWithoutOneIsLeftOut) {
  Gate gate({}, {}, {{"https://h", "User-agent: *\nDisallow: /private/\n"}});
  EXPECT_EQ(gate->Check("https:/\t/h/private/page"), LeftOutReason::kRobots);
  EXPECT_EQ(gate->Check("https://h/private/page"), LeftOutReason::kRobots);
  EXPECT_EQ(gate->Check("https://h/public"), std::nullopt);
  EXPECT_EQ(gate->Check("https:/h/private/page"), LeftOutReason::kRobots) << "no origin";
  EXPECT_EQ(gate.Reads("https://h"), 1);
  // Without --robots nothing is asked and nothing is left out for it.
  PageGate open(*UrlFilter::Make({}, {}), PageGate::RobotsSource(), false);
  EXPECT_EQ(open.Check("https:/h/private/page"), std::nullopt);
}

TEST(PageGate, CountsEachURLOnceAndKeepsTheOrder) {
  Gate gate({"/en/"}, {"\\?print"}, {{"http://h", "User-agent: *\nDisallow: /en/old\n"}});
  std::vector<std::string> kept =
      gate->Keep({"http://h/en/a", "http://h/de/a", "http://h/en/old", "http://h/en/b?print",
                  "http://h/en/c", "http://h/de/a", "http://h/en/old"});
  EXPECT_EQ(kept, (std::vector<std::string>{"http://h/en/a", "http://h/en/c"}));
  EXPECT_EQ(gate->Check("http://h/de/a"), LeftOutReason::kNotIncluded);
  EXPECT_EQ(gate->Peek("http://h/de/b"), LeftOutReason::kNotIncluded);
  EXPECT_EQ(gate->LeftOutCounts().Text(),
            "1 excluded by --exclude, 1 not matched by --include, 1 disallowed by robots.txt");
}

TEST(PageGate, SitemapsComeFromTheRobotsOfTheURLsOrigin) {
  Gate gate({}, {}, {{"https://h", "Sitemap: https://h/a.xml\nSitemap: https://h/b.xml\n"}});
  EXPECT_EQ(gate->Sitemaps("https://h/any/page"),
            (std::vector<std::string>{"https://h/a.xml", "https://h/b.xml"}));
  EXPECT_TRUE(gate->Sitemaps("https://other/").empty());
  // Without robots.txt, nothing is read and everything is kept.
  PageGate open;
  EXPECT_TRUE(open.Sitemaps("https://h/").empty());
  EXPECT_EQ(open.Keep({"https://h/a"}), std::vector<std::string>{"https://h/a"});
  EXPECT_EQ(open.LeftOutCounts().Total(), 0);
}

}  // namespace
}  // namespace kwa::discovery
