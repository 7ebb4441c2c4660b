#include "cli/flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "cli/help.h"
#include "cli/manpage.h"
#include "pipeline/skip.h"

namespace kwa::cli {
namespace {

const Flag& Row(const std::string& name) {
  for (const auto& f : Flags()) {
    if (f.Name == name) return f;
  }
  ADD_FAILURE() << "no flag --" << name;
  return Flags().front();
}

/// The one line of the help that describes `--name`.
std::string HelpLine(const std::string& name) {
  const std::string help = HelpText();
  for (size_t start = 0; start < help.size();) {
    size_t end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    const size_t dashes = line.find("--");
    if (dashes != std::string::npos && line.find_first_not_of(" -,i") >= dashes &&
        line.compare(dashes, name.size() + 3, "--" + name + " ") == 0) {
      return line;
    }
    start = end == std::string::npos ? help.size() : end + 1;
  }
  return "";
}

/// The manual page's paragraph on `--name`, up to the next flag's.
std::string ManEntry(const std::string& name) {
  const std::string page = RenderManPage(ProductManual(""));
  std::string escaped;
  for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
  size_t at = page.find("\\fB\\-\\-" + escaped + "\\fR");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find(".TP", at) - at);
}

TEST(FlagTable, TheDefaultsShownAreTheValuesRunFlagsStartsWith) {
  const pipeline::RunFlags defaults;
  const struct {
    const char* flag;
    std::string value;
  } cases[] = {
      {"max", std::to_string(defaults.MaxURLs)},
      {"runs", std::to_string(defaults.Runs)},
      {"preset", defaults.Preset},
      {"cats", defaults.Categories},
      {"logo", defaults.LogoPath},
      {"crawler", defaults.CrawlerArg},
      {"observatory-url", defaults.ObservatoryURL},
      {"zap-image", defaults.ZAPImage},
      // The image a run starts when the crawler is not installed: RunFlags{} once left it
      // empty while the help named this one.
      {"siteone-image", defaults.SiteOneImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    ASSERT_FALSE(c.value.empty());
    EXPECT_EQ(DefaultText(Row(c.flag)), c.value);
    std::string escaped;
    for (char ch : c.value) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(ManEntry(c.flag).find("Default: \\fB" + escaped + "\\fR."), std::string::npos)
        << ManEntry(c.flag);
    // The help leaves out a default of 0, which means no cap.
    const std::string shown = " (default \"" + c.value + "\")";
    if (c.value == "0") {
      EXPECT_EQ(HelpLine(c.flag).find("(default"), std::string::npos) << HelpLine(c.flag);
    } else {
      EXPECT_TRUE(HelpLine(c.flag).ends_with(shown)) << HelpLine(c.flag);
    }
  }
  EXPECT_EQ(defaults.SiteOneImage, "siteone-crawler:latest");
}

TEST(FlagTable, RowsShowTheShapeOfTheirValue) {
  const struct {
    const char* flag;
    const char* type;
  } cases[] = {{"max", "int"},     {"runs", "int"},      {"preset", "string"},
               {"skip", "string"}, {"budget", "string"}, {"info", ""},
               {"version", ""},    {"robots", ""},       {"waivers", "string"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ValueType(Row(c.flag)), c.type) << c.flag;
    EXPECT_EQ(TakesValue(Row(c.flag)), std::string(c.type) != "") << c.flag;
  }
}

TEST(FlagTable, EveryFlagOnceInBothOrders) {
  std::set<std::string> names;
  for (const auto& f : Flags()) EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
  std::set<std::string> read;
  for (const auto& f : FlagsInReadingOrder()) read.insert(f.Name);
  EXPECT_EQ(read, names);
  EXPECT_TRUE(std::is_sorted(Flags().begin(), Flags().end(),
                             [](const Flag& a, const Flag& b) { return a.Name < b.Name; }));
}

TEST(FlagBinding, ValuesAreReadCheckedAndRefusedWithTheirMessage) {
  const struct {
    const char* flag;
    std::vector<std::string> values;
    std::optional<std::string> refused;  ///< the message, or none when the value is taken
  } cases[] = {
      {"max", {"three"}, "invalid argument \"three\" for \"--max\" flag: not a whole number"},
      {"max", {""}, "invalid argument \"\" for \"--max\" flag: not a whole number"},
      {"max", {"+5"}, "invalid argument \"+5\" for \"--max\" flag: not a whole number"},
      {"max",
       {"99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"--max\" flag: not a whole number"},
      {"max", {"-5"}, std::nullopt},  // no cap, as 0
      {"max", {"25"}, std::nullopt},
      {"runs",
       {"0"},
       "invalid argument \"0\" for \"--runs\" flag: not a whole number from 1 to 15"},
      {"runs",
       {"16"},
       "invalid argument \"16\" for \"--runs\" flag: not a whole number from 1 to 15"},
      {"runs",
       {"2x"},
       "invalid argument \"2x\" for \"--runs\" flag: not a whole number from 1 to 15"},
      {"runs", {"15"}, std::nullopt},
      {"preset",
       {"tablet"},
       "invalid argument \"tablet\" for \"--preset\" flag: not mobile or desktop"},
      {"preset",
       {"Desktop"},
       "invalid argument \"Desktop\" for \"--preset\" flag: not mobile or desktop"},
      {"preset", {"desktop"}, std::nullopt},
      {"preset", {"mobile,desktop"}, std::nullopt},
      {"preset",
       {"mobile,mobile"},
       "invalid argument \"mobile,mobile\" for \"--preset\" flag: mobile is named twice"},
      {"preset",
       {"mobile,tablet"},
       "invalid argument \"mobile,tablet\" for \"--preset\" flag: \"tablet\" is not mobile or "
       "desktop"},
      {"preset",
       {""},
       "invalid argument \"\" for \"--preset\" flag: no device given (mobile, desktop or both)"},
      {"include", {"("}, std::nullopt},  // refused below with the filter's own message
      {"header", {"no colon"}, "--header #1: expected \"Name: value\" (no colon found)"},
      {"cookie", {"a=1", "b"}, "--cookie #2: expected \"name=value\" (no \"=\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + (c.values.empty() ? "" : c.values.back()));
    CommandLine line;
    auto bound = Bind(Row(c.flag), c.values, line);
    if (std::string(c.flag) == "include") {
      ASSERT_FALSE(bound);
      EXPECT_NE(bound.error().Message.find("--include"), std::string::npos)
          << bound.error().Message;
      continue;
    }
    if (c.refused) {
      ASSERT_FALSE(bound);
      EXPECT_EQ(bound.error().Message, *c.refused);
    } else {
      EXPECT_TRUE(bound) << bound.error().Message;
    }
  }
}

TEST(FlagBinding, TakenValuesLandInTheirField) {
  CommandLine line;
  ASSERT_TRUE(Bind(Row("max"), {"25"}, line));
  ASSERT_TRUE(Bind(Row("runs"), {"3"}, line));
  ASSERT_TRUE(Bind(Row("preset"), {"desktop"}, line));
  ASSERT_TRUE(Bind(Row("siteone-image"), {"example/siteone:2"}, line));
  ASSERT_TRUE(Bind(Row("robots"), {"true"}, line));
  ASSERT_TRUE(Bind(Row("skip"), {"zap", "axe,pa11y"}, line));
  ASSERT_TRUE(Bind(Row("shard"), {"2/3"}, line));
  ASSERT_TRUE(Bind(Row("include"), {"/blog/"}, line));
  ASSERT_TRUE(Bind(Row("exclude"), {"\\.pdf$"}, line));
  ASSERT_TRUE(Bind(Row("header"), {"X-A: b"}, line));
  ASSERT_TRUE(Bind(Row("cookie"), {"sid=1"}, line));
  ASSERT_TRUE(Bind(Row("version"), {"true"}, line));
  EXPECT_EQ(line.Run.MaxURLs, 25);
  EXPECT_EQ(line.Run.Runs, 3);
  EXPECT_EQ(line.Run.Preset, "desktop");
  EXPECT_EQ(line.Run.SiteOneImage, "example/siteone:2");
  EXPECT_TRUE(line.Run.Robots);
  EXPECT_EQ(line.Run.SkipTools, pipeline::JoinSkipValues({"zap", "axe,pa11y"}));
  EXPECT_EQ(line.Run.Shard.Index, 2);
  EXPECT_EQ(line.Run.Shard.Count, 3);
  EXPECT_TRUE(line.ShardAsked);
  // Rows read together keep each other's values: the filter has both, the session both.
  EXPECT_EQ(line.Run.Filter.IncludePatterns(), std::vector<std::string>{"/blog/"});
  EXPECT_EQ(line.Run.Filter.ExcludePatterns(), std::vector<std::string>{"\\.pdf$"});
  EXPECT_TRUE(line.Run.Session.HasHeaders());
  EXPECT_TRUE(line.Run.Session.HasCookies());
  EXPECT_TRUE(line.Version);
  // "=false" turns a switch off again.
  ASSERT_TRUE(Bind(Row("robots"), {"false"}, line));
  EXPECT_FALSE(line.Run.Robots);
  // A device list is kept in one spelling, in the order given.
  ASSERT_TRUE(Bind(Row("preset"), {"desktop, mobile"}, line));
  EXPECT_EQ(line.Run.Preset, "desktop,mobile");
}

TEST(FlagBinding, AnEmptyValueOfAFileOrSliceFlagMeansNone) {
  for (const char* flag : {"budget", "waivers", "shard", "pages", "cookies"}) {
    CommandLine line;
    EXPECT_TRUE(Bind(Row(flag), {""}, line)) << flag;
    EXPECT_FALSE(line.Run.Budget) << flag;
    EXPECT_FALSE(line.Run.Waivers) << flag;
    EXPECT_TRUE(line.Run.Shard.Whole()) << flag;
    EXPECT_FALSE(line.ShardAsked) << flag;
    EXPECT_FALSE(line.Run.PagesList) << flag;
    EXPECT_TRUE(line.Run.Session.empty()) << flag;
  }
}

}  // namespace
}  // namespace kwa::cli
