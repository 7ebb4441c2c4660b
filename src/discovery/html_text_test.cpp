#include "discovery/html_text.h"

#include <gtest/gtest.h>

#include <random>

#include "discovery/patterns.h"
#include "discovery/text.h"

namespace kwa::discovery {
namespace {

/// Short texts over an alphabet rich in the bytes the patterns care about, so that every
/// odd case (unclosed tags, "<>", nested and cut-off elements, case, invalid UTF-8) occurs
/// many times.
std::string RandomText(std::mt19937& rng) {
  static const std::string pieces[] = {"<",        ">",         "/",      "<script",  "</script>",
                                       "<SCRIPT ", "</Script>", "<style", "</style>", "</STYLE>",
                                       "<p>",      "ab",        " ",      "x",        "\xC3\xA9",
                                       "\xFF",     "<>",        "\n"};
  std::string s;
  size_t n = rng() % 24;
  for (size_t i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
  return s;
}

TEST(HtmlText, ScannersGiveWhatThePatternsGive) {
  const Patterns& p = CompiledPatterns();
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    std::string t = RandomText(rng);
    ASSERT_EQ(RemoveElements(t, "script"), ReplaceWithSpace(t, p.ReScript)) << t;
    ASSERT_EQ(RemoveElements(t, "style"), ReplaceWithSpace(t, p.ReStyle)) << t;
    ASSERT_EQ(CountWordsOutsideTags(t), CountWords(ReplaceWithSpace(t, p.ReTags))) << t;
  }
}

}  // namespace
}  // namespace kwa::discovery
