#include "pipeline/pages_list.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

TEST(ReadPagesList, ReadsBackWhatDiscoveryOnlyWrote) {
  kwa::testing::ScratchDir dir;
  config::Config cfg;
  cfg.ReportDir = dir.path();
  DiscoveryOutcome found;
  found.urls = {"https://example.org/", "https://example.org/a\tb", "https://example.org/c"};
  found.metrics["https://example.org/"] = {"200", "Indexable", "120", "33"};
  found.leftOut.Add(discovery::LeftOutReason::kRobots);
  found.leftOut.Add(discovery::LeftOutReason::kRobots);
  found.leftOut.Add(discovery::LeftOutReason::kNotIncluded);
  {
    console::Capture quiet;
    WritePagesList(cfg, found);
  }
  auto back = ReadPagesList(kwa::testing::Slurp(dir.path() + "/pages.tsv"));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // A tab inside an address was written as a space, the one change the file makes.
  EXPECT_EQ(back->urls, (std::vector<std::string>{"https://example.org/", "https://example.org/a b",
                                                  "https://example.org/c"}));
  EXPECT_EQ(back->method, "pages");
  EXPECT_EQ(back->metrics.at("https://example.org/").WordCount, "120");
  EXPECT_EQ(back->metrics.at("https://example.org/").TitleLength, "33");
  EXPECT_EQ(back->metrics.at("https://example.org/c").StatusCode, "N/A");
  // The comment lines of what discovery left out are read back, not taken for pages.
  EXPECT_EQ(back->leftOut.counts, found.leftOut.counts);
}

TEST(ReadPagesList, LenientOnLineEndsAndShortLinesStrictOnWhatIsNoList) {
  const std::string header = "url\tstatus\tindexability\twords\ttitle_length";
  auto list = ReadPagesList(header + "\r\nhttps://a.test/\t404\r\n\nhttps://a.test/x\n" +
                            "https://a.test/\t200\n");
  ASSERT_TRUE(list.has_value()) << list.error().message;
  EXPECT_EQ(list->urls, (std::vector<std::string>{"https://a.test/", "https://a.test/x"}));
  EXPECT_EQ(list->metrics.at("https://a.test/").StatusCode, "404") << "the first listing counts";
  EXPECT_EQ(list->metrics.at("https://a.test/").Indexability, "N/A");

  for (const std::string& bad : {std::string(""), std::string("https://a.test/\n"), header + "\n",
                                 header + "\n/relative\n", header + "\nexample.org/page\n"}) {
    EXPECT_FALSE(ReadPagesList(bad).has_value()) << bad;
  }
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
