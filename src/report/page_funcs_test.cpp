#include "report/page_funcs.h"

#include <gtest/gtest.h>

#include <limits>

namespace kwa::report {
namespace {

TEST(PageFuncs, ObsBadgeClassesAndShownGrade) {
  struct Case {
    const char* grade;
    const char* html;
  } cases[] = {
      {"", "<span class='obs-badge obs-na'>N/A</span>"},
      {"N/A", "<span class='obs-badge obs-na'>N/A</span>"},
      {"a+", "<span class='obs-badge obs-aplus'>a+</span>"},
      {"A", "<span class='obs-badge obs-a'>A</span>"},
      {"b", "<span class='obs-badge obs-b'>b</span>"},
      {"C", "<span class='obs-badge obs-c'>C</span>"},
      {"D", "<span class='obs-badge obs-f'>D</span>"},
      {"f", "<span class='obs-badge obs-f'>f</span>"},
      {"B+", "<span class='obs-badge obs-na'>B+</span>"},
      {"A-", "<span class='obs-badge obs-na'>A-</span>"},
      {"n/a", "<span class='obs-badge obs-na'>n/a</span>"},
      {"<b>'A'</b>", "<span class='obs-badge obs-na'>&lt;b&gt;&#39;A&#39;&lt;/b&gt;</span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ObsBadge(c.grade).Str(), c.html) << c.grade;
}

TEST(PageFuncs, CountBadgesFollowTheirBands) {
  struct Case {
    int64_t v;
    const char* axe;
    const char* coach;
  } cases[] = {
      {-1, "<span class='axe-badge axe-ok'>-1</span>", "<span class='score na'>N/A</span>"},
      {0, "<span class='axe-badge axe-ok'>0</span>", "<span class='score red'>0</span>"},
      {1, "<span class='axe-badge axe-warn'>1</span>", "<span class='score red'>1</span>"},
      {5, "<span class='axe-badge axe-warn'>5</span>", "<span class='score red'>5</span>"},
      {6, "<span class='axe-badge axe-crit'>6</span>", "<span class='score red'>6</span>"},
      {49, "<span class='axe-badge axe-crit'>49</span>", "<span class='score red'>49</span>"},
      {50, "<span class='axe-badge axe-crit'>50</span>", "<span class='score orange'>50</span>"},
      {89, "<span class='axe-badge axe-crit'>89</span>", "<span class='score orange'>89</span>"},
      {90, "<span class='axe-badge axe-crit'>90</span>", "<span class='score green'>90</span>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AxeBadge(c.v).Str(), c.axe) << c.v;
    EXPECT_EQ(CoachBadge(c.v).Str(), c.coach) << c.v;
  }
}

TEST(PageFuncs, Pa11yCountsExactErrorsOnly) {
  std::vector<audit::Pa11yIssue> issues = {
      {"a", "error", ""}, {"b", "warning", ""}, {"c", "notice", ""}, {"d", "Error", ""}};
  EXPECT_EQ(Pa11yCount(issues), 1);
  EXPECT_EQ(Pa11yCount({}), 0);
  // The template form counts the same on the converted records.
  audit::AuditResult r;
  r.Pa11yIssues = issues;
  const tpl::Value value = ResultValue(r);
  const auto* rec = value.get<tpl::Record>();
  tpl::Value arg = *rec->Find("Pa11yIssues");
  auto n = funcs::Pa11yCount(std::span<const tpl::Value>(&arg, 1));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n->get<int64_t>(), 1);
}

TEST(PageFuncs, PillBandsAndBarWidth) {
  EXPECT_EQ(PdfPill(-1).Str(), "<span class='pill na'>N/A</span>");
  EXPECT_EQ(PdfPill(73).Str(),
            "<span class='pill orange' style='background:#ffedd5;color:#c2410c'>"
            "<span class='bar' style='width:73%;background:#c2410c'></span>"
            "<span class='pill-val'>73</span></span>");
  struct Case {
    int64_t v;
    const char* prefix;
  } cases[] = {
      {0, "<span class='pill red' style='background:#fee2e2;color:#b91c1c'>"},
      {49, "<span class='pill red' style='background:#fee2e2;color:#b91c1c'>"},
      {50, "<span class='pill orange' style='background:#ffedd5;color:#c2410c'>"},
      {89, "<span class='pill orange' style='background:#ffedd5;color:#c2410c'>"},
      {90, "<span class='pill green' style='background:#dcfce7;color:#15803d'>"},
      {100, "<span class='pill green' style='background:#dcfce7;color:#15803d'>"},
  };
  for (const auto& c : cases) EXPECT_TRUE(PdfPill(c.v).Str().starts_with(c.prefix)) << c.v;
}

TEST(PageFuncs, TextRules) {
  struct Case {
    const char* in;
    const char* risk;
    const char* boolean;
    const char* stripped;
  } cases[] = {
      {"High", "risk-high", "", "High"},
      {"MEDİUM", "risk-medium", "", "MEDİUM"},
      {"low", "risk-low", "", "low"},
      {"Informational", "risk-info", "", "Informational"},
      {"", "risk-info", "", ""},
      {"YES", "risk-info", "yes", "YES"},
      {"Present", "risk-info", "yes", "Present"},
      {"no", "risk-info", "no", "no"},
      {"MISSING", "risk-info", "no", "MISSING"},
      {"https://example.org/a", "risk-info", "", "example.org/a"},
      {"http://example.org/", "risk-info", "", "example.org/"},
      {"HTTPS://example.org/", "risk-info", "", "HTTPS://example.org/"},
      {"https://http://x", "risk-info", "", "x"},
      {"http://https://x", "risk-info", "", "https://x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RiskClass(c.in), c.risk) << c.in;
    EXPECT_EQ(BoolClass(c.in), c.boolean) << c.in;
    EXPECT_EQ(StripProto(c.in), c.stripped) << c.in;
  }
  EXPECT_EQ(ObsText(""), "N/A");
  EXPECT_EQ(ObsText("B+"), "B+");
}

TEST(PageFuncs, ModStripesOddRows) {
  struct Case {
    int64_t i, j;
    bool want;
  } cases[] = {
      {0, 2, false}, {1, 2, true},   {2, 2, false},
      {3, 2, true},  {-1, 2, false},  // the remainder takes the sign of i
      {7, 3, true},  {5, 0, false},  {std::numeric_limits<int64_t>::min(), -1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Mod(c.i, c.j), c.want) << c.i << " % " << c.j;
}

TEST(PageFuncs, NotIsTrueOnlyForEmptyListsAndFalse) {
  using tpl::Value;
  struct Case {
    Value v;
    bool want;
  } cases[] = {
      {Value(tpl::List{}), true}, {Value(tpl::List{Value(tpl::Record())}), false},
      {Value(false), true},       {Value(true), false},
      {Value(), false},           {Value(""), false},
      {Value(int64_t{0}), false},
  };
  for (const auto& c : cases) {
    auto r = funcs::Not(std::span<const Value>(&c.v, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->get<bool>(), c.want) << c.v.KindName();
  }
}

TEST(PageFuncs, TemplateFormsRejectWrongArguments) {
  using tpl::Value;
  Value text("x"), number(int64_t{3});
  EXPECT_FALSE(funcs::Pill(std::span<const Value>(&text, 1)));
  EXPECT_FALSE(funcs::RiskClass(std::span<const Value>(&number, 1)));
  EXPECT_FALSE(funcs::Mod(std::span<const Value>(&number, 1)));
  EXPECT_FALSE(funcs::ZapAlertCount(std::span<const Value>(&text, 1)));
}

}  // namespace
}  // namespace kwa::report
