#include "pipeline/skip.h"

#include <gtest/gtest.h>

namespace kwa::pipeline {
namespace {

TEST(Skip, RepeatedValuesAddUp) {
  struct Case {
    std::vector<std::string> values;
    SkipSet skip;
  };
  for (const Case& c : {
           Case{{}, {}},
           Case{{"zap"}, {"zap"}},
           Case{{"zap", "siteone"}, {"zap", "siteone"}},
           Case{{"zap,axe", " PA11Y ", ""}, {"zap", "axe", "pa11y"}},
           Case{{"zap", "zap"}, {"zap"}},
       }) {
    EXPECT_EQ(ParseSkip(JoinSkipValues(c.values)), c.skip) << JoinSkipValues(c.values);
  }
}

TEST(Skip, UnknownNamesAreWarnedOfWithTheKnownOnes) {
  EXPECT_EQ(UnknownSkipWarning(ParseSkip("observatory,zap,sitespeed,axe,pa11y,siteone")), "");
  EXPECT_EQ(UnknownSkipWarning({}), "");
  EXPECT_EQ(UnknownSkipWarning(ParseSkip("axee,zap")),
            "--skip \"axee\" names no tool and skips nothing (known: "
            "observatory,zap,sitespeed,axe,pa11y,siteone)");
  EXPECT_EQ(UnknownSkipNames(ParseSkip("lighthouse,axe,foo")),
            (std::vector<std::string>{"foo", "lighthouse"}));
  const std::string two = UnknownSkipWarning(ParseSkip("foo,bar\x1b[2J"));
  EXPECT_NE(two.find("\"bar?[2j\", \"foo\" name no tool"), std::string::npos) << two;
}

}  // namespace
}  // namespace kwa::pipeline
