#include "pipeline/pages_list.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/console.h"
#include "report/display.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

TEST(ReadPagesList, ReadsBackWhatDiscoveryOnlyWrote) {
  kwa::testing::ScratchDir dir;
  config::Config cfg;
  cfg.ReportDir = dir.Path();
  DiscoveryOutcome found;
  found.URLs = {"https://example.org/", "https://example.org/a\tb", "https://example.org/c"};
  found.Metrics["https://example.org/"] = {
      discovery::WholeFact::Of(200), discovery::IndexFact::Of(true), discovery::WholeFact::Of(120),
      discovery::WholeFact::Of(33), ""};
  found.LeftOut.Add(discovery::LeftOutReason::kRobots);
  found.LeftOut.Add(discovery::LeftOutReason::kRobots);
  found.LeftOut.Add(discovery::LeftOutReason::kNotIncluded);
  {
    console::Capture quiet;
    WritePagesList(cfg, found);
  }
  auto back = ReadPagesList(kwa::testing::Slurp(dir.Path() + "/pages.tsv"));
  ASSERT_TRUE(back.has_value()) << back.error().Message;
  // A tab inside an address was written as a space, the one change the file makes; read
  // back, the space is percent-encoded as a browser sends it.
  EXPECT_EQ(back->URLs,
            (std::vector<std::string>{"https://example.org/", "https://example.org/a%20b",
                                      "https://example.org/c"}));
  EXPECT_EQ(back->Method, "pages");
  EXPECT_EQ(report::FactText(back->Metrics.at("https://example.org/").WordCount), "120");
  EXPECT_EQ(report::FactText(back->Metrics.at("https://example.org/").TitleLength), "33");
  EXPECT_EQ(report::FactText(back->Metrics.at("https://example.org/c").StatusCode), "N/A");
  // The comment lines of what discovery left out are read back, not taken for pages.
  EXPECT_EQ(back->LeftOut.Counts, found.LeftOut.Counts);
}

TEST(ReadPagesList, LenientOnLineEndsAndShortLinesStrictOnWhatIsNoList) {
  const std::string header = "url\tstatus\tindexability\twords\ttitle_length";
  auto list = ReadPagesList(header + "\r\nhttps://a.test/\t404\r\n\nhttps://a.test/x\n" +
                            "https://a.test/\t200\n");
  ASSERT_TRUE(list.has_value()) << list.error().Message;
  EXPECT_EQ(list->URLs, (std::vector<std::string>{"https://a.test/", "https://a.test/x"}));
  EXPECT_EQ(report::FactText(list->Metrics.at("https://a.test/").StatusCode), "404")
      << "the first listing counts";
  EXPECT_EQ(report::FactText(list->Metrics.at("https://a.test/").Indexability), "N/A");

  for (const std::string& bad :
       {std::string(""), std::string("\n# only a comment\n"), header + "\n",
        header + "\n/relative\n", header + "\nexample.org/page\n"}) {
    EXPECT_FALSE(ReadPagesList(bad).has_value()) << bad;
  }
}

TEST(ReadPagesList, APlainListOfAddressesOneALine) {
  struct Case {
    std::string text;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"https://a.test/\n", {"https://a.test/"}},
      {"# pages of a.test\n\nhttps://a.test/x\r\n  https://a.test/y  \n\n#https://a.test/z\n",
       {"https://a.test/x", "https://a.test/y"}},
      // The same page written two ways is one page; the first spelling is kept.
      {"http://h.test\nhttp://h.test/\nHTTP://H.TEST/\nhttp://h.test/%7Ea\nhttp://h.test/~a\n",
       {"http://h.test", "http://h.test/%7Ea"}},
      // A row of a table that lost its header: its address is the text before the tab.
      {"https://a.test/p\t200\tIndexable\n", {"https://a.test/p"}},
      // Bytes that are not UTF-8 (here Latin-1) are percent-encoded, as is a space.
      {"https://a.test/caf\xe9?q=\xff x\n", {"https://a.test/caf%E9?q=%FF%20x"}},
      // A byte-order mark before the first line is no part of it.
      {"\xEF\xBB\xBFhttps://a.test/\r\n", {"https://a.test/"}},
  };
  for (const Case& c : cases) {
    auto list = ReadPagesList(c.text);
    ASSERT_TRUE(list.has_value()) << c.text << ": " << list.error().Message;
    EXPECT_EQ(list->URLs, c.urls) << c.text;
    EXPECT_EQ(list->Method, "pages");
    for (const auto& url : c.urls)
      EXPECT_EQ(report::FactText(list->Metrics.at(url).StatusCode), "N/A") << url;
  }
}

TEST(ReadPagesList, OnlyHttpAndHttpsAddressesRefusedNamingTheLine) {
  const std::string header = "url\tstatus\tindexability\twords\ttitle_length\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"https://a.test/\n\nftp://a.test/file\n",
       "line 3 is not an http or https address (only those are audited)"},
      {"file:///etc/passwd\n", "line 1 is not an http or https address (only those are audited)"},
      {"# list\n-rf\n", "line 2 is not an http or https address (only those are audited)"},
      {"javascript:alert(1)\n", "line 1 is not an http or https address (only those are audited)"},
      {"https://\n", "line 1 is not an http or https address (only those are audited)"},
      {header + "https://a.test/\nmailto:x@a.test\t200\n",
       "line 3 is not an http or https address (only those are audited)"},
      {std::string("https://a.test/\x01x\n"), "line 1 holds a control character"},
      {std::string("https://a.test/\0x\n", 18), "line 1 holds a control character"},
  };
  for (const Case& c : cases) {
    auto list = ReadPagesList(c.text);
    ASSERT_FALSE(list.has_value()) << c.text;
    EXPECT_EQ(list.error().Message, c.message) << c.text;
  }
}

TEST(ReadPagesList, HugeLeftOutCountsSaturate) {
  const std::string text =
      "url\tstatus\tindexability\twords\ttitle_length\nhttps://a.test/\n"
      "# left out: 9223372036854775807 excluded by --exclude\n"
      "# left out: 9223372036854775807 excluded by --exclude\n"
      "# left out: 99999999999999999999999 disallowed by robots.txt\n"
      "# left out: -5 not matched by --include\n";
  auto list = ReadPagesList(text);
  ASSERT_TRUE(list.has_value()) << list.error().Message;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(list->LeftOut.Count(discovery::LeftOutReason::kExcluded), kMax);
  EXPECT_EQ(list->LeftOut.Count(discovery::LeftOutReason::kRobots), kMax);
  EXPECT_EQ(list->LeftOut.Count(discovery::LeftOutReason::kNotIncluded), 0);
  EXPECT_EQ(list->LeftOut.Total(), kMax);
}

TEST(EncodeAddresses, DiscoveredAddressesArePercentEncodedWithTheirFigures) {
  DiscoveryOutcome found;
  found.URLs = {"https://a.test/", "https://a.test/caf\xe9", "https://a.test/caf%E9",
                "https://a.test/a b"};
  found.Metrics["https://a.test/caf\xe9"] = {
      discovery::WholeFact::Of(200), discovery::IndexFact::Of(true), discovery::WholeFact::Of(5),
      discovery::WholeFact::Of(9), ""};
  found.Metrics["https://a.test/"] = {discovery::WholeFact::Of(301),
                                      discovery::IndexFact::Of(false), discovery::WholeFact::Of(1),
                                      discovery::WholeFact::Of(2), ""};
  EncodeAddresses(found);
  EXPECT_EQ(found.URLs, (std::vector<std::string>{"https://a.test/", "https://a.test/caf%E9",
                                                  "https://a.test/a%20b"}));
  EXPECT_EQ(report::FactText(found.Metrics.at("https://a.test/caf%E9").WordCount), "5");
  EXPECT_EQ(report::FactText(found.Metrics.at("https://a.test/").StatusCode), "301");
  EXPECT_FALSE(found.Metrics.contains("https://a.test/caf\xe9"));
}

TEST(FilterPagesList, IncludeExcludeAndRobotsApplyToAList) {
  auto list = ReadPagesList(
      "https://a.test/\nhttps://a.test/blog/1\nhttps://a.test/private/x\nhttps://a.test/shop\n"
      "# left out: 2 excluded by --exclude\n");
  ASSERT_TRUE(list.has_value()) << list.error().Message;
  auto filter = discovery::UrlFilter::Make({}, {"/blog/"});
  ASSERT_TRUE(filter.has_value());
  discovery::PageGate::RobotsSource robots = [](const std::string&) {
    return discovery::RobotsRules::Parse("User-agent: *\nDisallow: /private/\n", "kwa");
  };
  discovery::PageGate gate(std::move(*filter), robots, false);
  console::Capture quiet;
  FilterPagesList(*list, gate);
  EXPECT_EQ(list->URLs, (std::vector<std::string>{"https://a.test/", "https://a.test/shop"}));
  EXPECT_FALSE(list->Metrics.contains("https://a.test/blog/1"));
  EXPECT_TRUE(list->Metrics.contains("https://a.test/shop"));
  EXPECT_EQ(list->LeftOut.Count(discovery::LeftOutReason::kExcluded), 3);
  EXPECT_EQ(list->LeftOut.Count(discovery::LeftOutReason::kRobots), 1);
  EXPECT_NE(quiet.Text().find("Left out 2 page(s) of the list"), std::string::npos) << quiet.Text();
}

TEST(SiteOf, TheSchemeAndHostOfAnAddress) {
  struct Case {
    const char* url;
    const char* site;
  };
  for (const Case& c : {Case{"https://example.org/a/b?c", "https://example.org"},
                        Case{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                        Case{"http://[::1]:81/x", "http://[::1]:81"},
                        Case{"https://example.org?q", "https://example.org"}, Case{"/relative", ""},
                        Case{"https:///path", ""}, Case{"://x", ""}, Case{"a b://x/", ""}}) {
    EXPECT_EQ(SiteOf(c.url), c.site) << c.url;
  }
}

}  // namespace
}  // namespace kwa::pipeline
