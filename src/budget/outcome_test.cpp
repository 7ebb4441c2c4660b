#include "budget/outcome.h"

#include <gtest/gtest.h>

namespace kwa::budget {
namespace {

Assertion Make(std::optional<std::string> page, std::string key, Quantity limit,
               std::optional<Quantity> actual, bool passed, Level level = Level::Error) {
  Assertion a;
  a.Page = std::move(page);
  a.Rule = 2;
  a.Key = std::move(key);
  a.Limit = std::move(limit);
  a.Actual = std::move(actual);
  a.Passed = passed;
  a.Severity = level;
  return a;
}

TEST(NumberText, WholeNumbersPlainOthersShort) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{2500, "2500"},
               {0, "0"},
               {903.3101, "903.31"},
               {0.1, "0.1"},
               {0.12345, "0.123"},
               {0.0004123, "0.000412"},
               {4507187, "4507187"},
               {2400.5, "2400.5"},
               {1e20, "100000000000000000000"},
               {1e300, "1e+300"},
               {-2.5e300, "-2.5e+300"},
               {1.7976931348623157e308, "1.79769e+308"}};
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.v), c.text) << c.v;
}

TEST(AssertionTexts, DirectionUnitAndMissingReason) {
  Assertion lcp = Make("u", "maxMetric.lcp", 2500.0, 3120.25, false);
  EXPECT_EQ(LimitText(lcp), "≤ 2500 ms");
  EXPECT_EQ(ActualText(lcp), "3120.25 ms");
  Assertion weight = Make("u", "maxMetric.pageWeight", 500000.0, 4507187.0, false);
  EXPECT_EQ(LimitText(weight), "≤ 500000 bytes");
  Assertion cls = Make("u", "maxMetric.cls", 0.1, 0.25, false);
  EXPECT_EQ(LimitText(cls), "≤ 0.1");
  Assertion score = Make("u", "minScore.seo", 90.0, std::nullopt, false);
  EXPECT_EQ(LimitText(score), "≥ 90");
  EXPECT_EQ(ActualText(score), "not measured");
  score.Why = "no seo score";
  EXPECT_EQ(ActualText(score), "not measured (no seo score)");
  Assertion grade =
      Make(std::nullopt, "minObservatoryGrade", std::string("B+"), std::string("C"), false);
  EXPECT_EQ(LimitText(grade), "≥ B+");
  EXPECT_EQ(ActualText(grade), "C");
}

TEST(BudgetJson, HasTheResultsShapeWithNumbersAsNumbers) {
  Outcome o;
  o.File = "budget.json";
  o.Assertions = {
      Make("https://a.example/", "minScore.performance", 90.0, 72.0, false),
      Make("https://a.example/", "maxMetric.cls", 0.1, 0.25, false, Level::Warn),
      Make("https://a.example/", "maxAxe.total", 3.0, std::nullopt, true),
      Make(std::nullopt, "minObservatoryGrade", std::string("B"), std::string("A-"), true),
  };
  nlohmann::json j = BudgetJson(o);
  EXPECT_EQ(j, nlohmann::json::parse(R"({
    "file": "budget.json", "passed": false, "errors": 1, "warnings": 1,
    "unmatchedRules": [], "siteLimitsElsewhere": false, "notAudited": null,
    "assertions": [
      {"page": "https://a.example/", "rule": 2, "key": "minScore.performance", "limit": 90,
       "actual": 72, "level": "error", "passed": false},
      {"page": "https://a.example/", "rule": 2, "key": "maxMetric.cls", "limit": 0.1,
       "actual": 0.25, "level": "warn", "passed": false},
      {"page": "https://a.example/", "rule": 2, "key": "maxAxe.total", "limit": 3,
       "actual": null, "level": "error", "passed": true, "reason": "not measured"},
      {"page": null, "rule": 2, "key": "minObservatoryGrade", "limit": "B", "actual": "A-",
       "level": "error", "passed": true}
    ]})"));
  EXPECT_TRUE(j["assertions"][0]["limit"].is_number_integer());
  EXPECT_TRUE(j["assertions"][1]["actual"].is_number_float());

  Outcome clean;
  clean.File = "b.json";
  EXPECT_EQ(BudgetJson(clean)["passed"], true);
  EXPECT_TRUE(BudgetJson(clean)["assertions"].is_array());

  // A site that was not audited fails the budget though no assertion failed.
  Outcome lost;
  lost.File = "b.json";
  lost.NotAudited = "every page found was left out (2 excluded by --exclude)";
  lost.UnmatchedRules = {1, 3};
  EXPECT_FALSE(lost.Passed());
  EXPECT_EQ(BudgetJson(lost)["passed"], false);
  EXPECT_EQ(BudgetJson(lost)["notAudited"], *lost.NotAudited);
  EXPECT_EQ(BudgetJson(lost)["unmatchedRules"], nlohmann::json::array({1, 3}));
}

TEST(Outcome, CleanOnlyWhenEveryLimitWasMeasuredAndMet) {
  Outcome held;
  held.Assertions = {Make("https://a.example/", "minScore.seo", 90.0, 95.0, true)};
  EXPECT_TRUE(held.Clean());
  struct Case {
    const char* name;
    void (*spoil)(Outcome&);
  } cases[] = {
      {"a warning",
       [](Outcome& o) {
         o.Assertions.push_back(
             Make("https://a.example/", "maxMetric.cls", 0.1, 0.25, false, Level::Warn));
       }},
      {"a rule that matched no page", [](Outcome& o) { o.UnmatchedRules = {2}; }},
      {"a limit passed unmeasured",
       [](Outcome& o) {
         o.Assertions.push_back(
             Make("https://a.example/", "maxAxe.total", 0.0, std::nullopt, true));
       }},
      {"site limits left to shard 1", [](Outcome& o) { o.SiteLimitsElsewhere = true; }},
      {"a site not audited", [](Outcome& o) { o.NotAudited = "unreachable"; }},
  };
  for (const auto& c : cases) {
    Outcome o = held;
    c.spoil(o);
    EXPECT_FALSE(o.Clean()) << c.name;
    EXPECT_EQ(o.Passed(), !o.NotAudited) << c.name << ": only a site not audited fails";
  }
}

}  // namespace
}  // namespace kwa::budget
