#include "discovery/page_facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kwa::discovery {
namespace {

using platform::Absence;

TEST(WholeFactFromText, ValuesMissingKindsAndTextsKeptAsTheyCame) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
    Absence missing;
    std::optional<std::string> asGiven;
  } cases[] = {
      {"200", 200, Absence::NotSupplied, std::nullopt},
      {"0", 0, Absence::NotSupplied, std::nullopt},
      {"-3", -3, Absence::NotSupplied, std::nullopt},
      {"N/A", std::nullopt, Absence::NotSupplied, std::nullopt},
      {"", std::nullopt, Absence::NotRecorded, std::nullopt},
      // Another tool's words: kept, with the number read from them where there is one.
      {"0012", 12, Absence::NotSupplied, "0012"},
      {"1,234", std::nullopt, Absence::NotSupplied, "1,234"},
      {"+5", std::nullopt, Absence::NotSupplied, "+5"},
      {"12a", std::nullopt, Absence::NotSupplied, "12a"},
      {"n/a", std::nullopt, Absence::NotSupplied, "n/a"},
      {"99999999999999999999", std::nullopt, Absence::NotSupplied, "99999999999999999999"},
  };
  for (const auto& c : cases) {
    WholeFact f = WholeFactFromText(c.text);
    EXPECT_EQ(f.Value, c.value) << c.text;
    if (!c.value) {
      EXPECT_EQ(f.Missing, c.missing) << c.text;
    }
    EXPECT_EQ(f.AsGiven, c.asGiven) << c.text;
  }
}

TEST(IndexFactFromText, OurTwoWordsAreValuesOtherWordsAreKept) {
  struct Case {
    std::string text;
    std::optional<bool> value;
    bool kept;
  } cases[] = {
      {"Indexable", true, false},
      {"Non-Indexable", false, false},
      {"N/A", std::nullopt, false},
      {"", std::nullopt, false},
      {"indexable", true, true},
      {"INDEXABLE (canonical)", true, true},
      {"\xC4\xB0ndexable", true, true},  // capital I with dot: lower case "i"
      {"Non-Indexable: noindex", false, true},
      {"noindex,follow", false, true},
      {"yes", std::nullopt, true},
      {"Canonicalised", std::nullopt, true},
  };
  for (const auto& c : cases) {
    IndexFact f = IndexFactFromText(c.text);
    EXPECT_EQ(f.Value, c.value) << c.text;
    EXPECT_EQ(f.AsGiven.has_value(), c.kept) << c.text;
    if (c.kept) {
      EXPECT_EQ(*f.AsGiven, c.text);
    }
  }
  EXPECT_EQ(IndexFactFromText("").Missing, Absence::NotRecorded);
  EXPECT_EQ(IndexFactFromText("N/A").Missing, Absence::NotSupplied);
}

}  // namespace
}  // namespace kwa::discovery
