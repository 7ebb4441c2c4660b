#include "findings/merge_tables.h"

#include <gtest/gtest.h>

namespace kwa::findings {
namespace {

TEST(MergeTables, KeysOfEachToolMeetWhereTheTablesSaySo) {
  Replacements replaced;
  replaced.Add("render-blocking-insight", "render-blocking-resources");
  struct Case {
    std::string Got;
    std::string Want;
  };
  const Case cases[] = {
      // Lighthouse's accessibility audits and axe's rules of the same id.
      {LighthouseKey("color-contrast", replaced), "a11y:color-contrast"},
      {AxeKey("color-contrast"), "a11y:color-contrast"},
      {LighthouseKey("image-alt", replaced), "a11y:image-alt"},
      // An axe rule Lighthouse does not run, and a Lighthouse audit axe does not know.
      {AxeKey("region"), "axe:region"},
      {LighthouseKey("uses-long-cache-ttl", replaced), "lighthouse:uses-long-cache-ttl"},
      // The insight and the older audit it replaces.
      {LighthouseKey("render-blocking-resources", replaced), "lighthouse:render-blocking-insight"},
      {LighthouseKey("render-blocking-insight", replaced), "lighthouse:render-blocking-insight"},
      // pa11y's codes whose axe rule is certain, and those kept apart.
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail"), "a11y:color-contrast"},
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_4.1_4_3.G145.Fail"), "a11y:color-contrast"},
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_1.1_1_1.H37"), "a11y:image-alt"},
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_1.1_1_1.H30.2"), "a11y:link-name"},
      {Pa11yKey("WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.A.NoContent"), "a11y:link-name"},
      {Pa11yKey("WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.Button.Name"), "a11y:button-name"},
      {Pa11yKey("WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.InputText.Name"), "a11y:label"},
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_3.1_3_1.F68"), "a11y:label"},
      {Pa11yKey("WCAG2AA.Principle3.Guideline3_1.3_1_1.H57.2"), "a11y:html-has-lang"},
      {Pa11yKey("WCAG2AA.Principle2.Guideline2_4.2_4_2.H25.1.NoTitleEl"), "a11y:document-title"},
      {Pa11yKey("WCAG2AAA.Principle1.Guideline1_4.1_4_3.G18.Fail"), "a11y:color-contrast"},
      // "could not tell" is no certain contrast failure; F77 (duplicate ids) has no axe 4 rule;
      // an anchor without an address is no link to axe.
      {Pa11yKey("WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.BgImage"),
       "pa11y:WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.BgImage"},
      {Pa11yKey("WCAG2AA.Principle4.Guideline4_1.4_1_1.F77"),
       "pa11y:WCAG2AA.Principle4.Guideline4_1.4_1_1.F77"},
      {Pa11yKey("WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.A.Empty"),
       "pa11y:WCAG2AA.Principle4.Guideline4_1.4_1_2.H91.A.Empty"},
      {Pa11yKey("H37"), "pa11y:H37"},  // no standard in front: not the code of the table
      {ZAPKey({"Medium", "CSP Header Not Set", 3, "10038", {}}), "zap:10038"},
      {ZAPKey({"Medium", "CSP Header Not Set", 3, "", {}}), "zap:CSP Header Not Set"},
      {LinkKey("https://example.org/gone"), "link:https://example.org/gone"},
      {CoachKey("avoidScalingImages"), "coach:avoidScalingImages"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want);
}

TEST(MergeTables, Pa11yTechniqueIsThePartAfterTheGuideline) {
  EXPECT_EQ(Pa11yTechnique("WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail"), "G18.Fail");
  EXPECT_EQ(Pa11yTechnique("WCAG2AA.Principle1.Guideline1_1.1_1_1.H37"), "H37");
  EXPECT_EQ(Pa11yTechnique("WCAG2AA.Principle1"), "WCAG2AA.Principle1");
  EXPECT_EQ(Pa11yTechnique("custom-rule"), "custom-rule");
}

TEST(MergeTables, ReplacementsComeFromEveryPageAndDoNotDependOnTheirOrder) {
  auto insight = [](std::string id, std::vector<std::string> replaces) {
    audit::LighthouseFinding f;
    f.ID = std::move(id);
    f.Replaces = std::move(replaces);
    return f;
  };
  audit::AuditResult a, b, c;
  a.Lighthouse.Audited = b.Lighthouse.Audited = true;
  a.Lighthouse.Findings = {insight("z-insight", {"old-audit"})};
  b.Lighthouse.Findings = {insight("a-insight", {"old-audit", "other-audit"})};
  // A page Lighthouse did not audit says nothing.
  c.Lighthouse.Findings = {insight("c-insight", {"third-audit"})};
  for (const auto& pages : {std::vector{a, b, c}, std::vector{c, b, a}}) {
    const Replacements r(pages);
    EXPECT_EQ(r.InsightOf("old-audit"), "a-insight");
    EXPECT_EQ(r.InsightOf("other-audit"), "a-insight");
    EXPECT_EQ(r.InsightOf("third-audit"), "");
    EXPECT_EQ(r.InsightOf("a-insight"), "");
  }
}

TEST(MergeTables, FingerprintIsSixteenHexDigitsOfFnv1a) {
  // FNV-1a 64's published values for "" and "a".
  EXPECT_EQ(FingerprintOf(""), "cbf29ce484222325");
  EXPECT_EQ(FingerprintOf("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(FingerprintOf("a11y:color-contrast"), FingerprintOf("a11y:color-contrast"));
  EXPECT_NE(FingerprintOf("a11y:color-contrast"), FingerprintOf("axe:color-contrast"));
  EXPECT_EQ(FingerprintOf("lighthouse:render-blocking-insight").size(), 16u);
}

}  // namespace
}  // namespace kwa::findings
