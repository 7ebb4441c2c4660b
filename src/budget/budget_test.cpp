#include "budget/budget.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kwa::budget {
namespace {

using kwa::testing::ScratchDir;

TEST(ParseBudget, ReadsEveryKindOfLimitInAFixedOrder) {
  auto b = ParseBudget(R"([
    {"match": "/blog/", "level": "warn", "allowMissing": true,
     "maxPa11yErrors": 0,
     "maxAxe": {"total": 3, "critical": 0},
     "maxMetric": {"pageWeight": 500000, "cls": 0.1, "lcp": 2500},
     "minScore": {"seo": 90, "performance": 85.5}},
    {"minObservatoryGrade": "b-", "maxBrokenLinks": 2,
     "maxZapAlerts": {"Medium": 1, "High": 0}}
  ])",
                       "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->File, "b.json");
  ASSERT_EQ(b->Rules.size(), 2u);

  const Rule& page = b->Rules[0];
  EXPECT_EQ(page.Number, 1u);
  EXPECT_EQ(page.Match, "/blog/");
  EXPECT_EQ(page.Severity, Level::Warn);
  EXPECT_TRUE(page.AllowMissing);
  std::vector<std::pair<std::string, double>> limits;
  for (const auto& l : page.PageLimits) limits.emplace_back(l.Key, l.Value);
  EXPECT_EQ(limits, (std::vector<std::pair<std::string, double>>{
                        {"minScore.performance", 85.5},
                        {"minScore.seo", 90},
                        {"maxMetric.lcp", 2500},
                        {"maxMetric.cls", 0.1},
                        {"maxMetric.pageWeight", 500000},
                        {"maxAxe.critical", 0},
                        {"maxAxe.total", 3},
                        {"maxPa11yErrors", 0},
                    }));
  EXPECT_TRUE(page.SiteLimits.empty());
  EXPECT_FALSE(page.HasSiteLimits());

  const Rule& site = b->Rules[1];
  EXPECT_EQ(site.Number, 2u);
  EXPECT_EQ(site.Severity, Level::Error) << "error is the default level";
  EXPECT_FALSE(site.AllowMissing);
  EXPECT_EQ(site.Pattern, nullptr);
  EXPECT_EQ(site.MinObservatoryGrade, "B-") << "grades are kept in the scale's spelling";
  std::vector<std::string> keys;
  for (const auto& l : site.SiteLimits) keys.push_back(l.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"maxZapAlerts.High", "maxZapAlerts.Medium",
                                            "maxBrokenLinks"}));
  EXPECT_TRUE(site.PageLimits.empty());
}

TEST(ParseBudget, FindingLimitsTakeTotalASeverityAnAreaOrBoth) {
  auto b = ParseBudget(R"([
    {"match": "/docs/",
     "maxNewFindings": {"seo.minor": 0, "total": 0},
     "maxFindings": {"accessibility.serious": 2, "links": 0, "critical": 0, "total": 40,
                     "best-practices": 3}}
  ])",
                       "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  const Rule& r = b->Rules[0];
  std::vector<std::pair<std::string, double>> limits;
  for (const auto& l : r.FindingLimits) limits.emplace_back(l.Key, l.Value);
  // In the keys' own order (total, severities, areas, area.severity), whatever the file's.
  EXPECT_EQ(limits, (std::vector<std::pair<std::string, double>>{
                        {"maxFindings.total", 40},
                        {"maxFindings.critical", 0},
                        {"maxFindings.best-practices", 3},
                        {"maxFindings.links", 0},
                        {"maxFindings.accessibility.serious", 2},
                        {"maxNewFindings.total", 0},
                        {"maxNewFindings.seo.minor", 0},
                    }));
  EXPECT_TRUE(r.PageLimits.empty());
  EXPECT_TRUE(r.SiteLimits.empty());
  EXPECT_TRUE(r.HasSiteLimits()) << "tried once per site, with the site limits";

  // Every area with every severity is a key, and nothing else.
  EXPECT_EQ(FindingKeys().size(), 1u + 4u + 6u + 24u);
  for (const char* key : {"security.critical", "links.minor", "performance.moderate", "seo"}) {
    EXPECT_TRUE(ParseBudget(std::string(R"([{"maxFindings": {")") + key + R"(": 1}}])", "b.json"))
        << key;
  }
}

TEST(ParseBudget, FindingLimitsAreRefusedNamingRuleAndKey) {
  const std::string known =
      "(known: total, critical, serious, moderate, minor, performance, accessibility, seo, "
      "best-practices, security, links, or an area and a severity joined by a dot, such as "
      "accessibility.serious)";
  struct Case {
    const char* text;
    std::string message;  // after "budget b.json: "
  } cases[] = {
      {R"([{"maxFindings": 3}])", "rule 1, maxFindings: must be an object, got a number"},
      {R"([{"maxNewFindings": [0]}])", "rule 1, maxNewFindings: must be an object, got a list"},
      {R"([{"maxFindings": {"high": 0}}])", "rule 1, maxFindings: unknown key \"high\" " + known},
      {R"([{"maxFindings": {"Accessibility": 0}}])",
       "rule 1, maxFindings: unknown key \"Accessibility\" " + known},
      {R"([{"maxFindings": {"serious.accessibility": 0}}])",
       "rule 1, maxFindings: unknown key \"serious.accessibility\" " + known},
      {R"([{"maxFindings": {"a11y.serious": 0}}])",
       "rule 1, maxFindings: unknown key \"a11y.serious\" " + known},
      {R"([{"maxFindings": {"total.serious": 0}}])",
       "rule 1, maxFindings: unknown key \"total.serious\" " + known},
      {R"([{"minScore": {"seo": 1}}, {"maxNewFindings": {"seo.minor": -1}}])",
       "rule 2, maxNewFindings.seo.minor: must be a whole number of 0 or more, got -1"},
      {R"([{"maxFindings": {"total": 2.5}}])",
       "rule 1, maxFindings.total: must be a whole number of 0 or more, got 2.5"},
      {R"([{"maxNewFindings": {"critical": "0"}}])",
       "rule 1, maxNewFindings.critical: must be a whole number of 0 or more, got \"0\""},
      {R"([{"maxFindings": {}}])", "rule 1: sets no limit"},
  };
  for (const auto& c : cases) {
    auto b = ParseBudget(c.text, "b.json");
    ASSERT_FALSE(b) << c.text;
    EXPECT_EQ(b.error().Message, "budget b.json: " + c.message) << c.text;
  }
}

TEST(ParseBudget, MatchIsAPartialMatchOnTheAddress) {
  auto b = ParseBudget(R"([{"match": "/blog/", "minScore": {"seo": 1}},
                           {"match": "^https://a\\.example/$", "minScore": {"seo": 1}},
                           {"minScore": {"seo": 1}}])",
                       "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_TRUE(b->Rules[0].Matches("https://a.example/blog/post"));
  EXPECT_FALSE(b->Rules[0].Matches("https://a.example/blog"));
  EXPECT_TRUE(b->Rules[1].Matches("https://a.example/"));
  EXPECT_FALSE(b->Rules[1].Matches("https://a.example/x"));
  EXPECT_FALSE(b->Rules[1].Matches("https://aXexample/"));
  EXPECT_TRUE(b->Rules[2].Matches("anything at all"));
}

TEST(ParseBudget, RefusesWhatItCannotApplyNamingThePlace) {
  struct Case {
    const char* text;
    const char* message;  // after "budget b.json: "
  } cases[] = {
      {"", "is empty"},
      {" \n", "is empty"},
      {"[",
       "not valid JSON: parse error at line 1, column 2: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {R"([{"minScore": {"seo": 90},}])",
       "not valid JSON: parse error at line 1, column 27: syntax error while parsing object key - "
       "unexpected '}'; expected string literal"},
      {R"({"minScore": {"seo": 90}})", "must be a list of rules, got an object"},
      {"[]", "holds no rule"},
      {R"([{"minScore": {"seo": 90}}, 7])", "rule 2: must be an object, got a number"},
      {R"([{"minscore": {"seo": 90}}])",
       "rule 1: unknown key \"minscore\" (known: match, level, allowMissing, device, flow, step, "
       "minScore, maxMetric, maxAxe, maxPa11yErrors, minObservatoryGrade, maxZapAlerts, "
       "maxBrokenLinks, maxScoreDrop, maxFindings, maxNewFindings)"},
      {R"([{"maxScoreDrop": {"performance": 101}}])",
       "rule 1, maxScoreDrop.performance: must be a number from 0 to 100, got 101"},
      {R"([{"minScore": {"performance": 0.9}}])",
       "rule 1, minScore.performance: scores are from 0 to 100 here, got 0.9 (a fraction? write "
       "90 for 0.9)"},
      {R"([{"minScore": {"seo": 80, "accessibility": 0.925}}])",
       "rule 1, minScore.accessibility: scores are from 0 to 100 here, got 0.925 (a fraction? "
       "write 92.5 for 0.925)"},
      {R"([{"maxScoreDrop": {"perf": 5}}])",
       "rule 1, maxScoreDrop: unknown key \"perf\" (known: performance, seo, accessibility, "
       "best-practices)"},
      {R"([{"minScore": {"perf": 90}}])",
       "rule 1, minScore: unknown key \"perf\" (known: performance, seo, accessibility, "
       "best-practices)"},
      {R"([{"minScore": {"seo": 120}}])",
       "rule 1, minScore.seo: must be a number from 0 to 100, got 120"},
      {R"([{"minScore": {"seo": "90"}}])",
       "rule 1, minScore.seo: must be a number from 0 to 100, got \"90\""},
      {R"([{"minScore": {"seo": -1}}])",
       "rule 1, minScore.seo: must be a number from 0 to 100, got -1"},
      {R"([{"minScore": [90]}])", "rule 1, minScore: must be an object, got a list"},
      {R"([{"maxMetric": {"lcp": -5}}])",
       "rule 1, maxMetric.lcp: must be a number of 0 or more, got -5"},
      {R"([{"maxMetric": {"LCP": 2500}}])",
       "rule 1, maxMetric: unknown key \"LCP\" (known: lcp, fcp, tbt, cls, tti, speedIndex, "
       "pageWeight)"},
      {R"([{"maxAxe": {"serious": 1.5}}])",
       "rule 1, maxAxe.serious: must be a whole number of 0 or more, got 1.5"},
      {R"([{"maxAxe": {"severe": 1}}])",
       "rule 1, maxAxe: unknown key \"severe\" (known: critical, serious, moderate, minor, "
       "total)"},
      {R"([{"maxPa11yErrors": true}])",
       "rule 1, maxPa11yErrors: must be a whole number of 0 or more, got true"},
      {R"([{"maxBrokenLinks": null}])",
       "rule 1, maxBrokenLinks: must be a whole number of 0 or more, got null"},
      {R"([{"maxZapAlerts": {"high": 0}}])",
       "rule 1, maxZapAlerts: unknown key \"high\" (known: High, Medium, Low, Informational)"},
      {R"([{"minObservatoryGrade": "E"}])",
       "rule 1, minObservatoryGrade: must be one of the grades A+, A, A-, B+, B, B-, C+, C, C-, "
       "D+, D, D-, F, got \"E\""},
      {R"([{"minObservatoryGrade": 3}])",
       "rule 1, minObservatoryGrade: must be one of the grades A+, A, A-, B+, B, B-, C+, C, C-, "
       "D+, D, D-, F, got 3"},
      {R"([{"match": "(unclosed", "minScore": {"seo": 1}}])",
       "rule 1, match: not a valid regular expression: missing ): (unclosed"},
      {R"([{"match": ["/a"], "minScore": {"seo": 1}}])",
       "rule 1, match: must be a text, got a list"},
      {R"([{"level": "fatal", "minScore": {"seo": 1}}])",
       "rule 1, level: must be \"error\" or \"warn\", got \"fatal\""},
      {R"([{"allowMissing": "yes", "minScore": {"seo": 1}}])",
       "rule 1, allowMissing: must be true or false, got \"yes\""},
      {R"([{"match": "/a", "level": "warn"}])", "rule 1: sets no limit"},
      {R"([{"minScore": {}}])", "rule 1: sets no limit"},
      {R"([{"minScore": {"seo": 1}}, {"device": "tablet", "minScore": {"seo": 1}}])",
       "rule 2, device: must be \"mobile\" or \"desktop\", got \"tablet\""},
      {R"([{"device": "Desktop", "minScore": {"seo": 1}}])",
       "rule 1, device: must be \"mobile\" or \"desktop\", got \"Desktop\""},
      {R"([{"device": "mobile,desktop", "minScore": {"seo": 1}}])",
       "rule 1, device: must be \"mobile\" or \"desktop\", got \"mobile,desktop\""},
      {R"([{"device": ["mobile"], "minScore": {"seo": 1}}])",
       "rule 1, device: must be \"mobile\" or \"desktop\", got a list"},
      {R"([{"device": "mobile"}])", "rule 1: sets no limit"},
  };
  for (const auto& c : cases) {
    auto b = ParseBudget(c.text, "b.json");
    ASSERT_FALSE(b) << c.text;
    EXPECT_EQ(b.error().Message, std::string("budget b.json: ") + c.message) << c.text;
  }
}

TEST(ParseBudget, ARuleMayNameADevice) {
  auto b = ParseBudget(R"([{"minScore": {"seo": 1}},
                           {"device": "mobile", "minScore": {"seo": 1}},
                           {"device": "desktop", "maxMetric": {"lcp": 1}}])",
                       "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  ASSERT_EQ(b->Rules.size(), 3u);
  EXPECT_EQ(b->Rules[0].Device, std::nullopt);
  EXPECT_EQ(b->Rules[1].Device, config::Device::Mobile);
  EXPECT_EQ(b->Rules[2].Device, config::Device::Desktop);
}

TEST(CheckDevices, RefusesARuleNamingADeviceTheRunDoesNotMeasure) {
  using config::Device;
  struct Case {
    const char* budget;
    std::vector<Device> devices;
    const char* preset;
    const char* refusal;  // "" when accepted
  } cases[] = {
      {R"([{"minScore": {"seo": 1}}])", {Device::Mobile}, "mobile", ""},
      {R"([{"device": "mobile", "minScore": {"seo": 1}}])", {Device::Mobile}, "mobile", ""},
      {R"([{"device": "desktop", "minScore": {"seo": 1}}])",
       {Device::Mobile, Device::Desktop},
       "mobile,desktop",
       ""},
      {R"([{"minScore": {"seo": 1}}, {"device": "desktop", "minScore": {"seo": 1}}])",
       {Device::Mobile},
       "mobile",
       "budget b.json: rule 2, device: \"desktop\" is not measured by this run (--preset "
       "mobile)"},
      {R"([{"device": "mobile", "maxAxe": {"total": 0}}])",
       {Device::Desktop},
       "desktop",
       "budget b.json: rule 1, device: \"mobile\" is not measured by this run (--preset "
       "desktop)"},
  };
  for (const auto& c : cases) {
    auto b = ParseBudget(c.budget, "b.json");
    ASSERT_TRUE(b) << b.error().Message;
    auto checked = CheckDevices(*b, c.devices, c.preset);
    if (std::string(c.refusal).empty()) {
      EXPECT_TRUE(checked) << c.budget << ": " << checked.error().Message;
    } else {
      ASSERT_FALSE(checked) << c.budget;
      EXPECT_EQ(checked.error().Message, c.refusal);
    }
  }
}

TEST(ParseBudget, OutsideTextInAMessageIsQuotedAndCut) {
  auto b = ParseBudget("[{\"level\": \"" + std::string(200, 'x') + "\\u001b[31m\"}]", "b.json");
  ASSERT_FALSE(b);
  const std::string& m = b.error().Message;
  EXPECT_EQ(m.find('\x1b'), std::string::npos) << "a control character reached the console";
  EXPECT_LT(m.size(), 200u) << m;
}

/// True when `s` is well-formed UTF-8 without C0 control characters.
bool PrintableUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || c < 0x20) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

TEST(ParseBudget, MessagesNameTheKindOfNestedValuesAndCarryOnlyPrintableText) {
  const std::string deep400 = std::string(400, '[') + std::string(400, ']');
  const std::string deep200k = std::string(200000, '[') + std::string(200000, ']');
  struct Case {
    std::string text;
    std::string file;
    std::string message;  // the whole message; empty: only checked to be printable
  };
  const Case cases[] = {
      {"[{\"level\": " + deep400 + ", \"minScore\": {\"seo\": 1}}]", "b.json",
       "budget b.json: rule 1, level: must be \"error\" or \"warn\", got a list"},
      {R"([{"level": {"x": [1, 2]}, "minScore": {"seo": 1}}])", "b.json",
       "budget b.json: rule 1, level: must be \"error\" or \"warn\", got an object"},
      {"[{\"maxBrokenLinks\": " + deep400 + "}]", "b.json",
       "budget b.json: rule 1, maxBrokenLinks: must be a whole number of 0 or more, got a list"},
      {deep200k, "b.json", "budget b.json: not read: nested deeper than 512 levels"},
      {"[{\"level\": " + deep200k + "}]", "b.json",
       "budget b.json: not read: nested deeper than 512 levels"},
      {R"([{"maxBrokenLinks": -1e300}])", "b.json",
       "budget b.json: rule 1, maxBrokenLinks: must be a whole number of 0 or more, got -1e+300"},
      {R"([{"maxMetric": {"lcp": -1.5e300}}])", "b.json",
       "budget b.json: rule 1, maxMetric.lcp: must be a number of 0 or more, got -1.5e+300"},
      {R"([{"minScore": {"seo": 1e300}}])", "b.json",
       "budget b.json: rule 1, minScore.seo: must be a number from 0 to 100, got 1e+300"},
      // A value cut short is cut before a character, never inside one.
      {"[{\"level\": \"" + std::string(58, 'x') + "\xc3\xa9\xc3\xa9\"}]", "b.json",
       "budget b.json: rule 1, level: must be \"error\" or \"warn\", got \"" +
           std::string(58, 'x') + "…"},
      {"[{\"level\": \"\xff\xfe\"}]", "b.json", ""},
      {"[{\"match\": \"(\\u0001\", \"minScore\": {\"seo\": 1}}]", "b.json", ""},
      {"[]", "b\xff\x1b.json", "budget b\uFFFD\\u001b.json: holds no rule"},
  };
  for (const Case& c : cases) {
    auto b = ParseBudget(c.text, c.file);
    ASSERT_FALSE(b) << c.text.substr(0, 80);
    const std::string& m = b.error().Message;
    EXPECT_TRUE(PrintableUtf8(m)) << m;
    if (!c.message.empty()) {
      EXPECT_EQ(m, c.message) << c.text.substr(0, 80);
    }
  }
}

TEST(ParseBudget, MinScoreZeroOneAndPointsAreTakenAsPoints) {
  // 0 and 1 read alike on both scales' ends only in part; whole points are what the reports
  // show, so they stay accepted. maxScoreDrop below 1 point is a real limit, not a fraction.
  auto b = ParseBudget(
      R"([{"minScore": {"performance": 0, "seo": 1, "accessibility": 90},
           "maxScoreDrop": {"performance": 0.5}}])",
      "b.json");
  ASSERT_TRUE(b) << b.error().Message;
  ASSERT_EQ(b->Rules[0].PageLimits.size(), 4u);
  EXPECT_EQ(b->Rules[0].PageLimits[1].Value, 1);
}

TEST(LoadBudget, ReadsAFileAndRefusesAMissingOne) {
  ScratchDir dir;
  const std::string path = dir.Write("budget.json", R"([{"maxBrokenLinks": 0}])");
  auto b = LoadBudget(path);
  ASSERT_TRUE(b) << b.error().Message;
  EXPECT_EQ(b->File, path);
  ASSERT_EQ(b->Rules.size(), 1u);

  auto missing = LoadBudget(dir.Path() + "/nope.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "budget " + dir.Path() + "/nope.json: cannot be read (open " +
                                         dir.Path() + "/nope.json: No such file or directory)");
  auto folder = LoadBudget(dir.Path());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().Message.starts_with("budget " + dir.Path() + ": cannot be read"))
      << folder.error().Message;
}

TEST(GradeRank, OrdersTheObservatoryScaleIgnoringCase) {
  EXPECT_EQ(GradeRank("A+"), 0u);
  EXPECT_EQ(GradeRank("a"), 1u);
  EXPECT_LT(*GradeRank("B+"), *GradeRank("B"));
  EXPECT_LT(*GradeRank("B-"), *GradeRank("C+"));
  EXPECT_EQ(GradeRank("F"), 12u);
  for (const char* bad : {"", "E", "A++", "N/A", " A"}) EXPECT_FALSE(GradeRank(bad)) << bad;
}

}  // namespace
}  // namespace kwa::budget
