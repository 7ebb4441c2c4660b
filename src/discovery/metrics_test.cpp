#include "discovery/metrics.h"

#include <gtest/gtest.h>

#include "discovery/text.h"
#include "local_site.h"
#include "platform/console.h"
#include "report/display.h"

namespace kwa::discovery {
namespace {

using kwa::testing::LocalSite;

TEST(ExtractPageMetrics, MeasuresTitleIndexabilityAndWords) {
  struct Case {
    const char* name;
    std::string body;
    const char* title_length;
    const char* indexability;
    const char* words;
  };
  const Case cases[] = {
      {"no title", "<p>hello world</p>", "0", "Indexable", "2"},
      {"title trimmed, bytes counted", "<title>  Caf\xC3\xA9  </title>", "5", "Indexable", "1"},
      {"title with unicode spaces and a reference",
       "<TITLE lang=en>\xC2\xA0 a&amp;b \xE3\x80\x80</TITLE>", "7", "Indexable", "1"},
      {"only the first title", "<title>ab</title><title>abcdef</title>", "2", "Indexable", "2"},
      {"noindex in capitals", R"(<meta name="robots" content="NOINDEX, follow">)", "0",
       "Non-Indexable", "0"},
      {"only the first robots tag",
       R"(<meta name="robots" content="index"><meta name="robots" content="noindex">)", "0",
       "Indexable", "0"},
      {"googlebot is not robots", R"(<meta name="googlebot" content="noindex">)", "0", "Indexable",
       "0"},
      {"one-letter ASCII words do not count", "<p>I am a cat</p>", "0", "Indexable", "2"},
      {"one accented letter counts", "<p>\xC3\xA0 la carte</p>", "0", "Indexable", "3"},
      {"script and style are not text",
       "<script>var hidden = words;</script><STYLE>p { color: red }</STYLE><p>seen</p>", "0",
       "Indexable", "1"},
      {"references count as tokens", "<p>one&nbsp;two</p>", "0", "Indexable", "3"},
      {"digits and letters of other scripts",
       "<p>42 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD 7</p>", "0",
       "Indexable", "3"},
      {"punctuation and symbols separate", "<p>e-mail, x+y=z; don't</p>", "0", "Indexable", "2"},
      // Invalid UTF-8 before the title must not hide it, and separates words.
      {"invalid bytes",
       "\xFF\xFE<title>ok</title><p>ab\xFF"
       "cd \xC3</p>",
       "2", "Indexable", "3"},
      {"comment and doctype are tags", "<!DOCTYPE html><!-- a comment here --><p>x yz</p>", "0",
       "Indexable", "1"},
  };
  for (const Case& c : cases) {
    SFCrawlerData m = ExtractPageMetrics(c.body, 200);
    EXPECT_EQ(report::FactText(m.StatusCode), "200") << c.name;
    EXPECT_EQ(report::FactText(m.TitleLength), c.title_length) << c.name;
    EXPECT_EQ(report::FactText(m.Indexability), c.indexability) << c.name;
    EXPECT_EQ(report::FactText(m.WordCount), c.words) << c.name;
  }
}

TEST(ExtractPageMetrics, NeverFailsOnBinaryOrHugeBodies) {
  std::string binary;
  for (int i = 0; i < 1 << 16; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  SFCrawlerData m = ExtractPageMetrics(binary, 500);
  EXPECT_EQ(report::FactText(m.StatusCode), "500");
  EXPECT_NE(report::FactText(m.WordCount), "N/A");

  // 50 MB with an unclosed script at the start: the lazy pattern finds no end and the text
  // still counts.
  std::string big = "<title>big</title><script>";
  big.reserve(50u << 20);
  while (big.size() < (50u << 20)) big += "<p>word another</p>\n";
  m = ExtractPageMetrics(big, 200);
  EXPECT_EQ(report::FactText(m.TitleLength), "3");
  EXPECT_EQ(report::FactText(m.WordCount), std::to_string(1 + 2 * ((big.size() - 26) / 20)));
}

TEST(TrimSpace, StripsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(TrimSpace(" \t\xC2\xA0x y\xE2\x80\x83\n"), "x y");
  EXPECT_EQ(TrimSpace("\xC2 x \xA0"), "\xC2 x \xA0");  // broken sequences are not spaces
  EXPECT_EQ(TrimSpace("   "), "");
}

TEST(EnrichWithHTTP, MeasuresEachURLAndMarksFailuresNA) {
  LocalSite server;
  server.Page("/ok", "<title>Home</title><p>two words</p>");
  config::Config cfg;
  cfg.InfoMode = true;
  std::vector<std::string> urls = {server.Url("/ok"), server.Url("/gone"),
                                   "http://127.0.0.1:1/refused"};
  console::Capture out;
  MetricsMap m = EnrichWithHTTP(urls, cfg);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(report::FactText(m[urls[0]].StatusCode), "200");
  EXPECT_EQ(report::FactText(m[urls[0]].TitleLength), "4");
  EXPECT_EQ(report::FactText(m[urls[0]].WordCount), "3");
  EXPECT_EQ(report::FactText(m[urls[1]].StatusCode), "404");
  EXPECT_EQ(report::FactText(m[urls[1]].TitleLength), "9");
  SFCrawlerData na = m[urls[2]];
  EXPECT_EQ(report::FactText(na.StatusCode) + report::FactText(na.Indexability) +
                report::FactText(na.WordCount) + report::FactText(na.TitleLength),
            "N/AN/AN/AN/A");
  EXPECT_NE(out.Text().find("[INFO] Enriching 3 URL(s) with HTTP metrics...\n"), std::string::npos);
  EXPECT_NE(out.Text().find("[DEBUG] Failed to fetch http://127.0.0.1:1/refused: "),
            std::string::npos);

  console::Capture empty;
  EXPECT_TRUE(EnrichWithHTTP({}, cfg).empty());
  EXPECT_EQ(empty.Text(), "[INFO] Enriching 0 URL(s) with HTTP metrics...\n");
}

}  // namespace
}  // namespace kwa::discovery
