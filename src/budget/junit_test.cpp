#include "budget/junit.h"

#include <gtest/gtest.h>

#include "junit_reader.h"
#include "test_support.h"

namespace kwa::budget {
namespace {

using kwa::testing::ReadJUnit;
using kwa::testing::ScratchDir;

Assertion Make(std::optional<std::string> page, size_t rule, std::string key, double limit,
               std::optional<double> actual, bool passed, Level level = Level::Error) {
  Assertion a;
  a.Page = std::move(page);
  a.Rule = rule;
  a.Key = std::move(key);
  a.Limit = limit;
  if (actual) a.Actual = *actual;
  a.Passed = passed;
  a.Severity = level;
  return a;
}

/// Writes the outcome as junit.xml and reads it back with the JUnit reader.
nlohmann::json RoundTrip(const Outcome& o, const std::string& suite) {
  ScratchDir dir;
  auto written = WriteJUnit(dir.Path(), o, suite);
  EXPECT_TRUE(written) << written.error().Message;
  auto read = ReadJUnit(dir.Path() + "/junit.xml");
  EXPECT_TRUE(read) << read.error().Message << "\n" << JUnitXml(o, suite);
  return read ? *read : nlohmann::json();
}

TEST(JUnit, OneCasePerPageAndRuleWithAFailurePerFailedErrorLimit) {
  const std::string home = "https://a.example/";
  const std::string blog = "https://a.example/blog";
  Outcome o;
  o.File = "budget.json";
  o.Assertions = {
      Make(home, 1, "minScore.performance", 90, 72, false),
      Make(home, 1, "maxMetric.lcp", 2500, 3100, false),
      Make(home, 1, "maxMetric.cls", 0.1, 0.05, true),
      Make(home, 2, "minScore.seo", 95, 80, false, Level::Warn),
      Make(blog, 1, "minScore.performance", 90, 93, true),
      Make(blog, 1, "maxMetric.lcp", 2500, std::nullopt, true),  // missing, allowed
      Make(std::nullopt, 3, "maxBrokenLinks", 0, std::nullopt, false),
  };
  o.Assertions.back().Why = "SiteOne: docker not available";
  o.Assertions[5].Why = "no lcp value";

  nlohmann::json r = RoundTrip(o, "https://a.example");
  ASSERT_TRUE(r.is_object());
  ASSERT_EQ(r["suites"].size(), 1u);
  const auto& suite = r["suites"][0];
  EXPECT_EQ(suite["name"], "https://a.example");
  EXPECT_EQ(suite["tests"], 4);
  EXPECT_EQ(suite["failures"], 2) << "two cases failed";
  EXPECT_EQ(suite["errors"], 0);
  EXPECT_EQ(r["tests"], 4);
  EXPECT_EQ(r["failures"], 2);

  const auto& cases = suite["cases"];
  ASSERT_EQ(cases.size(), 4u);
  std::vector<std::string> ids;
  for (const auto& c : cases)
    ids.push_back(c["classname"].get<std::string>() + " " + c["name"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{home + " rule 1", home + " rule 2", blog + " rule 1",
                                           "site rule 3"}));

  // Two failed error limits on the home page: two failures, each naming its limit.
  const auto& first = cases[0];
  EXPECT_EQ(first["passed"], false);
  ASSERT_EQ(first["results"].size(), 2u);
  EXPECT_EQ(first["results"][0]["kind"], "failure");
  EXPECT_EQ(first["results"][0]["type"], "budget");
  EXPECT_EQ(first["results"][0]["message"], "minScore.performance ≥ 90: 72");
  EXPECT_EQ(first["results"][0]["text"], "rule 1, minScore.performance: limit ≥ 90, actual 72");
  EXPECT_EQ(first["results"][1]["message"], "maxMetric.lcp ≤ 2500 ms: 3100 ms");
  EXPECT_EQ(first["out"],
            "FAIL minScore.performance ≥ 90: 72\nFAIL maxMetric.lcp ≤ 2500 ms: 3100 ms\n"
            "PASS maxMetric.cls ≤ 0.1: 0.05\n");

  // A failed warning passes the case and is told in its output; it is not "skipped".
  EXPECT_EQ(cases[1]["passed"], true);
  EXPECT_EQ(cases[1]["skipped"], false);
  EXPECT_EQ(cases[1]["out"], "WARN minScore.seo ≥ 95: 80\n");

  EXPECT_EQ(cases[2]["passed"], true);
  EXPECT_EQ(cases[2]["out"],
            "PASS minScore.performance ≥ 90: 93\n"
            "PASS (not measured, allowed) maxMetric.lcp ≤ 2500 ms: not measured (no lcp value)\n");

  EXPECT_EQ(cases[3]["passed"], false);
  ASSERT_EQ(cases[3]["results"].size(), 1u);
  EXPECT_EQ(cases[3]["results"][0]["message"],
            "maxBrokenLinks ≤ 0: not measured (SiteOne: docker not available)");
}

TEST(JUnit, OutsideTextStaysWellFormedAndReadsBack) {
  // Page addresses come from the site: markup characters, a CDATA end, a line break, a
  // control character and bytes that are not UTF-8 must not break the document.
  const std::string hostile = "https://a.example/?q=<b>&x=\"1\"&y='2']]>\r\n\x01tail\xff\xfe";
  Outcome o;
  o.File = "my <budget> & \"rules\".json";
  o.Assertions = {Make(hostile, 1, "minScore.performance", 90, 10, false)};

  nlohmann::json r = RoundTrip(o, "https://a.example/&<x>");
  ASSERT_TRUE(r.is_object());
  const auto& c = r["suites"][0]["cases"][0];
  EXPECT_EQ(c["classname"], "https://a.example/?q=<b>&x=\"1\"&y='2']]>\r\n\uFFFDtail\uFFFD\uFFFD");
  EXPECT_EQ(r["suites"][0]["name"], "https://a.example/&<x>");
  EXPECT_EQ(c["results"].size(), 1u);
}

TEST(JUnit, AnOutcomeWithoutFailuresHasNone) {
  Outcome o;
  o.File = "b.json";
  o.Assertions = {Make("https://a.example/", 1, "minScore.seo", 50, 80, true),
                  Make("https://a.example/", 1, "maxMetric.tbt", 0, 40, false, Level::Warn)};
  nlohmann::json r = RoundTrip(o, "s");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["failures"], 0);
  EXPECT_EQ(r["suites"][0]["tests"], 1);
  EXPECT_EQ(r["suites"][0]["cases"][0]["passed"], true);

  Outcome none;  // no limit applied (no page matched): still a readable, empty suite
  none.File = "b.json";
  nlohmann::json empty = RoundTrip(none, "s");
  ASSERT_TRUE(empty.is_object());
  EXPECT_EQ(empty["tests"], 0);
  EXPECT_TRUE(empty["suites"][0]["cases"].empty());
}

TEST(JUnit, ASiteNotAuditedFailsAndARuleThatMatchedNoPageIsSkipped) {
  Outcome o;
  o.File = "b.json";
  o.NotAudited = "Lighthouse could audit none of its 1 page(s): is the site reachable?";
  o.UnmatchedRules = {2};
  nlohmann::json r = RoundTrip(o, "https://gone.example");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["failures"], 1) << "a site nobody measured is no clean suite";
  const auto& suite = r["suites"][0];
  EXPECT_EQ(suite["tests"], 2);
  EXPECT_EQ(suite["skipped"], 1);
  ASSERT_EQ(suite["cases"].size(), 2u);
  const auto& lost = suite["cases"][0];
  EXPECT_EQ(lost["classname"], "site");
  EXPECT_EQ(lost["name"], "audited");
  EXPECT_EQ(lost["passed"], false);
  ASSERT_EQ(lost["results"].size(), 1u);
  EXPECT_EQ(lost["results"][0]["message"], "the site was not audited: " + *o.NotAudited);
  const auto& unmatched = suite["cases"][1];
  EXPECT_EQ(unmatched["classname"], "pages");
  EXPECT_EQ(unmatched["name"], "rule 2");
  EXPECT_EQ(unmatched["skipped"], true);
  EXPECT_EQ(unmatched["results"][0]["message"], "rule 2 matched no page: it checked nothing");
}

TEST(JUnit, OneDocumentHoldsASuitePerSiteWithoutAFolder) {
  Outcome a, b;
  a.File = b.File = "b.json";
  a.NotAudited = "invalid URL";
  b.NotAudited = "every page found was left out (3 excluded by --exclude)";
  ScratchDir dir;
  ASSERT_TRUE(WriteJUnit(
      dir.Path(), {SiteOutcome{"not-a-url", &a}, SiteOutcome{"https://b.example", &b}}, "b.json"));
  auto r = ReadJUnit(dir.Path() + "/junit.xml");
  ASSERT_TRUE(r) << r.error().Message;
  EXPECT_EQ((*r)["tests"], 2);
  EXPECT_EQ((*r)["failures"], 2);
  ASSERT_EQ((*r)["suites"].size(), 2u);
  EXPECT_EQ((*r)["suites"][0]["name"], "not-a-url");
  EXPECT_EQ((*r)["suites"][1]["name"], "https://b.example");
  EXPECT_EQ((*r)["suites"][1]["cases"][0]["results"][0]["text"],
            "the site was not audited: " + *b.NotAudited);
}

TEST(XmlEscape, ReplacesWhatXmlCannotHold) {
  struct Case {
    std::string in;
    bool attribute;
    std::string out;
  } cases[] = {
      {"a&b<c>d\"e'f", false, "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"l1\nl2\tx\ry", false, "l1\nl2\tx&#13;y"},
      {"l1\nl2\tx", true, "l1&#10;l2&#9;x"},
      {"é€😀", false, "é€😀"},
      {std::string("\x00\x1f", 2), false, "\uFFFD\uFFFD"},
      {"\xc3", false, "\uFFFD"},                                // cut short
      {"\xc0\xaf", false, "\uFFFD\uFFFD"},                      // overlong "/"
      {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xef\xbf\xbe", false, "\uFFFD\uFFFD\uFFFD"},            // U+FFFE
      {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.in, c.attribute), c.out) << c.in;
}

}  // namespace
}  // namespace kwa::budget
