#include "findings/waivers.h"

#include <gtest/gtest.h>

#include "findings/merge_tables.h"
#include "test_support.h"

namespace kwa::findings {
namespace {

using kwa::testing::ScratchDir;

TEST(ParseWaivers, ReadsFingerprintsAndRulesWithTheirAddresses) {
  auto w = ParseWaivers(R"([
    {"fingerprint": "0123456789ABCDEF", "reason": "vendor widget", "expires": "2028-02-29"},
    {"rule": "color-contrast", "url": "/legacy/", "reason": "old pages", "expires": "2027-01-31"}
  ])",
                        "w.json");
  ASSERT_TRUE(w) << w.error().Message;
  EXPECT_EQ(w->File, "w.json");
  ASSERT_EQ(w->Entries.size(), 2u);
  EXPECT_EQ(w->Entries[0].Entry, 1u);
  EXPECT_EQ(w->Entries[0].Fingerprint, "0123456789abcdef");
  EXPECT_FALSE(w->Entries[0].Rule.has_value());
  EXPECT_EQ(w->Entries[0].Addresses, nullptr);
  EXPECT_EQ(w->Entries[0].Expires, "2028-02-29");
  EXPECT_EQ(w->Entries[1].Rule, "color-contrast");
  EXPECT_EQ(w->Entries[1].Pattern, "/legacy/");
  ASSERT_NE(w->Entries[1].Addresses, nullptr);
  EXPECT_EQ(w->Entries[1].Reason, "old pages");
  EXPECT_TRUE(ParseWaivers("[]", "w.json")) << "no waiver left is a valid file";
}

TEST(ParseWaivers, RefusesABadFileNamingTheEntryAndKey) {
  const std::string ok = R"("reason": "r", "expires": "2027-01-01")";
  struct Case {
    std::string Text;
    std::string Want;
  };
  const Case cases[] = {
      {"", "waivers w.json: is empty"},
      {"[", "waivers w.json: not valid JSON: "},
      {"{}", "waivers w.json: must be a list of waivers, got an object"},
      {"[3]", "waivers w.json: waiver 1: must be an object, got a number"},
      {R"([{"rule": "x", )" + ok + R"(, "until": 1}])",
       "waivers w.json: waiver 1: unknown key \"until\" (known: fingerprint, rule, url, reason, "
       "expires)"},
      {"[{" + ok + "}]",
       "waivers w.json: waiver 1: names no problem (give a fingerprint or a rule)"},
      {R"([{"rule": "x", "fingerprint": "0123456789abcdef", )" + ok + "}]",
       "waivers w.json: waiver 1: gives both a fingerprint and a rule (give one)"},
      {R"([{"rule": "x", )" + ok + R"(}, {"fingerprint": "12ab", )" + ok + "}]",
       "waivers w.json: waiver 2, fingerprint: must be 16 hex digits, got \"12ab\""},
      {R"([{"fingerprint": "0123456789abcdeg", )" + ok + "}]",
       "waivers w.json: waiver 1, fingerprint: must be 16 hex digits, got \"0123456789abcdeg\""},
      {R"([{"rule": " ", )" + ok + "}]",
       "waivers w.json: waiver 1, rule: must be a non-empty text, got \" \""},
      {R"([{"rule": "x", "url": "(", )" + ok + "}]",
       "waivers w.json: waiver 1, url: not a valid regular expression: missing ): ("},
      {R"([{"rule": "x", "url": 3, )" + ok + "}]",
       "waivers w.json: waiver 1, url: must be a text, got a number"},
      {R"([{"rule": "x", "expires": "2027-01-01"}])",
       "waivers w.json: waiver 1, reason: is required (why the problem is accepted)"},
      {R"([{"rule": "x", "reason": "", "expires": "2027-01-01"}])",
       "waivers w.json: waiver 1, reason: must be a non-empty text, got \"\""},
      {R"([{"rule": "x", "reason": "r"}])",
       "waivers w.json: waiver 1, expires: is required (a date YYYY-MM-DD)"},
      {R"([{"rule": "x", "reason": "r", "expires": "soon"}])",
       "waivers w.json: waiver 1, expires: must be a date YYYY-MM-DD, got \"soon\""},
      {R"([{"rule": "x", "reason": "r", "expires": "2027-02-29"}])",
       "waivers w.json: waiver 1, expires: must be a date YYYY-MM-DD, got \"2027-02-29\""},
      {R"([{"rule": "x", "reason": "r", "expires": "2027-13-01"}])",
       "waivers w.json: waiver 1, expires: must be a date YYYY-MM-DD, got \"2027-13-01\""},
      {R"([{"rule": "x", "reason": "r", "expires": "2027-1-01"}])",
       "waivers w.json: waiver 1, expires: must be a date YYYY-MM-DD, got \"2027-1-01\""},
      {R"([{"rule": "x", "reason": "r", "expires": 20270101}])",
       "waivers w.json: waiver 1, expires: must be a date YYYY-MM-DD, got 20270101"},
  };
  for (const auto& c : cases) {
    auto w = ParseWaivers(c.Text, "w.json");
    ASSERT_FALSE(w) << c.Text;
    EXPECT_TRUE(w.error().Message.starts_with(c.Want)) << w.error().Message;
  }
}

TEST(LoadWaivers, ReadsTheFileAndNamesAnUnreadableOne) {
  ScratchDir dir;
  const std::string path =
      dir.Write("w.json", R"([{"rule": "x", "reason": "r", "expires": "2027-01-01"}])");
  auto w = LoadWaivers(path);
  ASSERT_TRUE(w) << w.error().Message;
  EXPECT_EQ(w->File, path);
  auto missing = LoadWaivers(dir.Path() + "/none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(
      missing.error().Message.starts_with("waivers " + dir.Path() + "/none.json: cannot be read"))
      << missing.error().Message;
}

Group group(std::string key, std::vector<std::string> pages, std::vector<std::string> rules = {}) {
  Group g;
  g.Fingerprint = FingerprintOf(key);
  g.Key = std::move(key);
  g.Pages = std::move(pages);
  for (auto& r : rules) g.Members.push_back({Tool::Pa11y, std::move(r), 0, {}, {}, {}});
  return g;
}

TEST(ApplyWaivers, MatchesByFingerprintKeyRuleAndEveryPageOfTheGroup) {
  const std::string code = "WCAG2AA.Principle1.Guideline1_4.1_4_3.G18.Fail";
  auto w = ParseWaivers(R"([
    {"fingerprint": ")" + FingerprintOf("axe:region") +
                            R"(", "reason": "layout", "expires": "2027-06-30"},
    {"rule": "color-contrast", "url": "/legacy/", "reason": "old pages", "expires": "2027-06-30"},
    {"rule": "lighthouse:uses-long-cache-ttl", "reason": "CDN", "expires": "2027-06-30"},
    {"rule": ")" + code + R"(", "reason": "pa11y's code", "expires": "2027-06-30"}
  ])",
                        "w.json");
  ASSERT_TRUE(w) << w.error().Message;
  Findings f;
  f.Groups = {
      group("axe:region", {"https://e.org/a"}),
      group("a11y:color-contrast", {"https://e.org/legacy/1", "https://e.org/legacy/2"}),
      group("a11y:color-contrast-x", {"https://e.org/legacy/1"}),
      group("lighthouse:uses-long-cache-ttl", {"https://e.org/"}),
      group("a11y:label", {"https://e.org/legacy/1"}, {code}),
  };
  ApplyWaivers(f, *w, "2027-06-30");
  ASSERT_TRUE(f.Groups[0].Waiver.has_value());
  EXPECT_EQ(f.Groups[0].Waiver->Entry, 1u);
  EXPECT_EQ(f.Groups[0].Waiver->Reason, "layout");
  EXPECT_FALSE(f.Groups[0].Waiver->Expired) << "the day of expiry itself is still in force";
  EXPECT_TRUE(f.Groups[0].Waived());
  ASSERT_TRUE(f.Groups[1].Waiver.has_value()) << "the key's part after the colon";
  EXPECT_EQ(f.Groups[1].Waiver->Entry, 2u);
  EXPECT_FALSE(f.Groups[2].Waiver.has_value()) << "a rule is a whole name, not a prefix";
  ASSERT_TRUE(f.Groups[3].Waiver.has_value()) << "the whole key";
  EXPECT_EQ(f.Groups[3].Waiver->Entry, 3u);
  ASSERT_TRUE(f.Groups[4].Waiver.has_value()) << "a member's own rule";
  EXPECT_EQ(f.Groups[4].Waiver->Entry, 4u);
  EXPECT_TRUE(f.Warnings.empty());

  // The contrast problem spread beyond the accepted pages: it shows again.
  f.Groups[1].Pages.push_back("https://e.org/new");
  ApplyWaivers(f, *w, "2027-06-30");
  EXPECT_FALSE(f.Groups[1].Waiver.has_value());
  EXPECT_FALSE(f.Groups[1].Waived());
}

TEST(ApplyWaivers, AnExpiredWaiverIsShownCountsAgainAndIsNamedOnce) {
  auto w = ParseWaivers(R"([
    {"rule": "region", "url": "e\\.org", "reason": "layout", "expires": "2026-01-31"},
    {"rule": "label", "reason": "form", "expires": "2026-01-31"},
    {"rule": "label", "reason": "form, renewed", "expires": "2027-01-31"},
    {"rule": "unused", "reason": "gone", "expires": "2026-01-31"}
  ])",
                        "w.json");
  ASSERT_TRUE(w) << w.error().Message;
  Findings f;
  f.Groups = {group("axe:region", {"https://e.org/a"}), group("axe:region-2", {"https://e.org/"}),
              group("a11y:label", {"https://e.org/a"})};
  f.Groups[1].Key = "other:region";
  ApplyWaivers(f, *w, "2026-02-01");
  for (size_t i : {0, 1}) {
    ASSERT_TRUE(f.Groups[i].Waiver.has_value());
    EXPECT_TRUE(f.Groups[i].Waiver->Expired);
    EXPECT_FALSE(f.Groups[i].Waived()) << "an expired waiver's groups count again";
  }
  ASSERT_TRUE(f.Groups[2].Waiver.has_value());
  EXPECT_EQ(f.Groups[2].Waiver->Entry, 3u) << "a waiver in force wins over an expired one";
  EXPECT_TRUE(f.Groups[2].Waived());
  EXPECT_EQ(f.Warnings, std::vector<std::string>{
                            "waivers w.json: waiver 1 (rule region, url e\\\\.org) expired on "
                            "2026-01-31; the problems it accepted count again"});
}

}  // namespace
}  // namespace kwa::findings
