#include "history/listing.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::history {
namespace {

RunSummary Run(const std::string& site, const std::string& folder, const std::string& date,
               report::CategoryValues averages) {
  RunSummary r;
  r.Site = site;
  r.Folder = folder;
  r.Date = date;
  r.Preset = "mobile";
  r.Categories = "performance,seo,accessibility,best-practices";
  r.Averages = averages;
  r.PagesAudited = 12;
  r.PagesPlanned = 12;
  return r;
}

/// As Store::Runs gives them for `last` 2: a.example's two newest and the one before them,
/// b.example's only run.
std::vector<RunSummary> Sample() {
  RunSummary newest = Run("a.example", "a_3", "2026-12-03T10:00:00+01:00", {90, 100, 85, 92});
  newest.Label = "v2.1";
  newest.Budget = "passed";
  newest.Kind = RunKind::Resumed;
  RunSummary middle =
      Run("a.example", "a_2", "2026-12-02T09:30:00+01:00", {87, 100, 87, std::nullopt});
  middle.Commit = "0123456789abcdef";
  middle.Interrupted = true;
  middle.PagesAudited = 1;
  middle.Budget = "failed";
  RunSummary oldest = Run("a.example", "a_1", "2026-12-01T09:00:00+01:00", {80, 100, 87, 90});
  RunSummary other = Run("b.example", "b_1", "2026-12-02T08:00:00Z", {std::nullopt, 70, 60, 50});
  other.Kind = RunKind::Merged;
  return {newest, middle, oldest, other};
}

TEST(ListingText, ShowsEachSitesRunsWithTheirChangeAgainstTheRunBefore) {
  EXPECT_EQ(
      ListingText(Sample(), 2),
      "a.example\n"
      "  2026-12-03 10:00  v2.1  perf 90 ▲3  seo 100 ±0  a11y 85 ▼2  bp 92  12 pages audited  "
      "budget passed  resumed\n"
      "  2026-12-02 09:30  0123456  perf 87 ▲7  seo 100 ±0  a11y 87 ±0  bp –  1 of 12 pages "
      "audited  "
      "budget failed  interrupted\n"
      "\n"
      "b.example\n"
      "  2026-12-02 08:00  b_1  perf –  seo 70  a11y 60  bp 50  12 pages audited  merged\n");
  // All shown: the oldest has no run before it to change against.
  const std::string all = ListingText(Sample(), 0);
  EXPECT_NE(
      all.find("  2026-12-01 09:00  a_1  perf 80  seo 100  a11y 87  bp 90  12 pages audited\n"),
      std::string::npos)
      << all;
  EXPECT_EQ(ListingText({}, 5), "No runs in the history store.\n");
}

TEST(ListingText, ChangesAreTakenAgainstTheLastRunWhoseAveragesAreOfTheSameDevice) {
  // Averages are those of a run's first device: desktop's are never compared with mobile's.
  RunSummary both = history::Run("a.example", "a_4", "2026-12-04T10:00:00Z", {60, 90, 80, 90});
  both.Preset = "mobile,desktop";
  RunSummary desktop = history::Run("a.example", "a_3", "2026-12-03T10:00:00Z", {99, 90, 80, 90});
  desktop.Preset = "desktop";
  RunSummary mobile = history::Run("a.example", "a_2", "2026-12-02T10:00:00Z", {55, 90, 80, 90});
  RunSummary older = history::Run("a.example", "a_1", "2026-12-01T10:00:00Z", {98, 90, 80, 90});
  older.Preset = "desktop,mobile";
  const std::vector<RunSummary> runs = {both, desktop, mobile, older};
  EXPECT_EQ(ListingText(runs, 0),
            "a.example\n"
            "  2026-12-04 10:00  a_4  mobile,desktop  perf 60 ▲5  seo 90 ±0  a11y 80 ±0  bp 90 ±0  "
            "12 pages audited\n"
            "  2026-12-03 10:00  a_3  desktop  perf 99 ▲1  seo 90 ±0  a11y 80 ±0  bp 90 ±0  12 "
            "pages audited\n"
            "  2026-12-02 10:00  a_2  perf 55  seo 90  a11y 80  bp 90  12 pages audited\n"
            "  2026-12-01 10:00  a_1  desktop,mobile  perf 98  seo 90  a11y 80  bp 90  12 pages "
            "audited\n");
  const auto j = ListingJson(runs, 0, "sqlite:h.sqlite");
  EXPECT_EQ(j["sites"][0]["runs"][0]["change"]["performance"], 5);
  EXPECT_EQ(j["sites"][0]["runs"][1]["change"]["performance"], 1);
  EXPECT_TRUE(j["sites"][0]["runs"][2]["change"].is_null());
}

TEST(ListingJson, GivesTheRunsTheChangesAndNullsForWhatIsMissing) {
  const auto j = ListingJson(Sample(), 2, "sqlite:h.sqlite");
  EXPECT_EQ(j["schemaVersion"], kListingSchemaVersion);
  EXPECT_EQ(j["store"], "sqlite:h.sqlite");
  ASSERT_EQ(j["sites"].size(), 2u);
  const auto& a = j["sites"][0];
  EXPECT_EQ(a["site"], "a.example");
  ASSERT_EQ(a["runs"].size(), 2u);
  EXPECT_EQ(a["runs"][0]["kind"], "resumed");
  EXPECT_EQ(a["runs"][0]["label"], "v2.1");
  EXPECT_TRUE(a["runs"][0]["commit"].is_null());
  EXPECT_EQ(a["runs"][0]["change"],
            nlohmann::json::parse(
                R"({"performance": 3, "seo": 0, "accessibility": -2, "best-practices": null})"));
  EXPECT_EQ(a["runs"][1]["change"]["performance"], 7);
  EXPECT_TRUE(a["runs"][1]["averages"]["best-practices"].is_null());
  EXPECT_EQ(a["runs"][1]["interrupted"], true);
  EXPECT_TRUE(j["sites"][1]["runs"][0]["change"].is_null());
  EXPECT_TRUE(j["sites"][1]["runs"][0]["budget"].is_null());
}

TEST(ListingJson, FollowsItsSchema) {
  auto python = platform::Run("/usr/bin/python3", {"-c", "import jsonschema"});
  if (!python || !python->Ok()) GTEST_SKIP() << "python3-jsonschema is not installed";
  kwa::testing::ScratchDir dir;
  for (size_t last : {size_t{0}, size_t{1}, size_t{2}}) {
    const auto doc = dir.Write("history.json", ListingJson(Sample(), last, "sqlite:x").dump());
    EXPECT_EQ(kwa::testing::SchemaErrors("history.schema.json", doc), "") << last;
  }
  // The schema does hold a document to it.
  auto broken = ListingJson(Sample(), 2, "sqlite:x");
  broken["sites"][0]["runs"][0]["kind"] = "slice";
  broken["sites"][0]["runs"][1]["averages"]["seo"] = 101;
  const std::string errors =
      kwa::testing::SchemaErrors("history.schema.json", dir.Write("bad.json", broken.dump()));
  EXPECT_NE(errors.find("'slice'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("101"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kwa::history
