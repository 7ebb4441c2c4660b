#include "pipeline/merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "journal/journal.h"
#include "platform/console.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

using kwa::testing::ScratchDir;
using kwa::testing::Slurp;

const std::vector<std::string> kList = {"https://example.org/", "https://example.org/a",
                                        "https://example.org/b", "https://example.org/c"};

journal::RunHeader Header(int64_t shard, const std::string& base = "https://example.org") {
  journal::RunHeader h;
  h.BaseURL = base;
  h.Domain = "example.org";
  h.Method = "pages";
  h.Pages = kList;
  h.ShardIndex = shard;
  h.ShardCount = 2;
  h.Categories = "performance,seo,accessibility,best-practices";
  h.Preset = "mobile";
  h.LHVersion = "12.8.2";
  h.AuditDate = "2026-12-15 10:00";
  h.AuditDateISO = "2026-12-15T10:00:00+00:00";
  return h;
}

/// Writes a finished page with its Lighthouse report files into a shard folder.
void Finish(const ScratchDir& dir, size_t position, double perf, std::string stem = "") {
  audit::AuditResult page;
  page.URL = kList[position];
  page.SafeName = stem.empty() ? "page" + std::to_string(position) : std::move(stem);
  page.Lighthouse.Performance = perf;
  page.Lighthouse.Audited = true;
  ASSERT_TRUE(journal::WritePage(dir.Path(), position, page));
  dir.Write(page.SafeName + ".report.html", "<p>report " + std::to_string(position) + "</p>");
  dir.Write(page.SafeName + ".report.json", "{}");
}

class MergeTest : public ::testing::Test {
 protected:
  MergeTest() : bin_(scratch_), path_("PATH", bin_.Path()) {
    out_ = scratch_.Path() + "/merged";
    EXPECT_TRUE(journal::WriteHeader(first_.Path(), Header(1)));
    EXPECT_TRUE(journal::WriteHeader(second_.Path(), Header(2)));
  }
  Result<MergeEnd> Merge(const std::vector<std::string>& dirs) {
    console::Capture capture;
    auto end = MergeShards(out_, dirs, {.LogoPath = ""});
    text_ = capture.Text();
    return end;
  }

  ScratchDir scratch_, first_, second_;
  kwa::testing::FakeBin bin_;  // no Chrome: the PDF is not printed
  kwa::testing::ScopedEnv path_;
  std::string out_, text_;
};

TEST_F(MergeTest, ShardsJoinIntoOneReportFolderInListOrder) {
  Finish(first_, 0, 0.9);
  Finish(first_, 1, 0.5);
  audit::SiteAuditData site;
  site.Observatory = {"A", "100", ""};
  ASSERT_TRUE(journal::WriteSite(first_.Path(), site));
  Finish(second_, 2, 0.7);
  Finish(second_, 3, 0.3);

  // The second shard's folder named first: the list's order, not the folders', holds.
  auto end = Merge({second_.Path(), first_.Path()});
  ASSERT_TRUE(end.has_value()) << end.error().Message;
  EXPECT_EQ(end->Pages, 4u);
  EXPECT_TRUE(end->Missing.empty());

  auto results = nlohmann::json::parse(Slurp(out_ + "/results.json"));
  ASSERT_EQ(results["pages"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(results["pages"][i]["url"], kList[i]);
  EXPECT_EQ(results["pages"][3]["scores"]["performance"], 30);
  EXPECT_EQ(Slurp(out_ + "/page2.report.html"), "<p>report 2</p>");
  EXPECT_TRUE(std::filesystem::exists(out_ + "/page0.report.json"));
  for (const char* report : {"summary.md", "index.html", "findings.csv"}) {
    EXPECT_TRUE(std::filesystem::exists(out_ + "/" + report)) << report;
  }

  // The merged folder has a whole journal of its own: a whole run of the list.
  auto merged = journal::Load(out_);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->Pages.size(), 4u);
  EXPECT_EQ(merged->Header.ShardCount, 1);
  ASSERT_TRUE(merged->Site.has_value());
  EXPECT_EQ(merged->Site->Observatory.Grade, "A");
  // Every page carries the site's grade, as in a whole run, also those of the other shard.
  EXPECT_EQ(merged->Pages.at(3).ObservatoryGrade, "A");
  EXPECT_EQ(merged->Pages.at(3).ObservatoryScore, "100");
}

TEST_F(MergeTest, MissingPagesAreNamedAndTheRestIsStillReported) {
  Finish(first_, 0, 0.9);
  Finish(second_, 3, 0.3);  // pages 1 and 2 unfinished; shard 1 never finished the site checks
  auto end = Merge({first_.Path(), second_.Path()});
  ASSERT_TRUE(end.has_value()) << end.error().Message;
  EXPECT_EQ(end->Pages, 2u);
  EXPECT_EQ(end->Missing, (std::vector<std::string>{kList[1], kList[2]}));
  for (const auto& url : end->Missing) {
    EXPECT_NE(text_.find("[WARN] Missing from every folder: " + url), std::string::npos) << text_;
  }
  auto results = nlohmann::json::parse(Slurp(out_ + "/results.json"));
  EXPECT_EQ(results["pages"].size(), 2u);
  EXPECT_NE(Slurp(out_ + "/summary.md").find("Interrupted after 2 of 4 pages"), std::string::npos);
  EXPECT_NE(Slurp(out_ + "/summary.md").find("shard 1 had not finished"), std::string::npos);
}

TEST_F(MergeTest, PagesOfTwoShardsWithOneFileNameKeepTheirOwnReports) {
  // Each shard names its files without knowing the other's: "/a" and "/a/" both make
  // "example_org_a", and a failed page's files carry "error_" before the same name.
  Finish(first_, 0, 0.9, "example_org_a");
  Finish(first_, 1, 0.5, "example_org_a_2");
  Finish(second_, 2, 0.7, "example_org_a");
  Finish(second_, 3, 0.3, "error_example_org_a");
  auto end = Merge({first_.Path(), second_.Path()});
  ASSERT_TRUE(end.has_value()) << end.error().Message;

  const std::vector<std::string> names = {"example_org_a", "example_org_a_2", "example_org_a_3",
                                          "error_example_org_a_4"};
  auto results = nlohmann::json::parse(Slurp(out_ + "/results.json"));
  auto merged = journal::Load(out_);
  ASSERT_TRUE(merged.has_value());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Slurp(out_ + "/" + names[i] + ".report.html"),
              "<p>report " + std::to_string(i) + "</p>")
        << names[i];
    EXPECT_EQ(results["pages"][i]["reports"]["html"], names[i] + ".report.html");
    EXPECT_EQ(merged->Pages.at(i).SafeName, names[i]) << "a resume of the merged folder";
  }
}

TEST_F(MergeTest, FoldersOfDifferentRunsAreRefusedAndNothingIsWritten) {
  ScratchDir other, empty;
  struct Case {
    const char* what;
    journal::RunHeader header;
  };
  journal::RunHeader otherList = Header(2);
  otherList.Pages.pop_back();
  for (const Case& c : {Case{"another site", Header(2, "https://example.com")},
                        Case{"another page list", otherList}}) {
    ASSERT_TRUE(journal::WriteHeader(other.Path(), c.header));
    auto end = Merge({first_.Path(), other.Path()});
    ASSERT_FALSE(end.has_value()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(out_)) << c.what;
  }
  // Shards measured otherwise would share one report that claims one setting for all pages.
  struct Setting {
    void (*change)(journal::RunHeader&);
    const char* says;
  } settings[] = {
      {[](journal::RunHeader& h) { h.Preset = "desktop"; }, " was audited with --preset desktop, "},
      {[](journal::RunHeader& h) { h.Preset = "mobile,desktop"; },
       " was audited with --preset mobile,desktop, "},
      {[](journal::RunHeader& h) { h.Preset = "desktop,mobile"; },
       " was audited with --preset desktop,mobile, "},
      {[](journal::RunHeader& h) { h.Categories = "performance"; },
       " was audited with --cats performance, "},
      {[](journal::RunHeader& h) { h.Runs = 3; }, " was audited with --runs 3, "},
  };
  for (const auto& setting : settings) {
    journal::RunHeader h = Header(2);
    setting.change(h);
    ASSERT_TRUE(journal::WriteHeader(other.Path(), h));
    auto end = Merge({first_.Path(), other.Path()});
    ASSERT_FALSE(end.has_value()) << setting.says;
    EXPECT_EQ(end.error().Message.find(other.Path() + setting.says), 0u) << end.error().Message;
    EXPECT_FALSE(std::filesystem::exists(out_)) << setting.says;
  }
  // The same categories in another order are the same setting.
  journal::RunHeader reordered = Header(2);
  reordered.Categories = "seo,performance,best-practices,accessibility";
  ASSERT_TRUE(journal::WriteHeader(other.Path(), reordered));
  EXPECT_TRUE(Merge({first_.Path(), other.Path()}).has_value()) << text_;
  std::filesystem::remove_all(out_);
  auto end = Merge({first_.Path(), empty.Path()});
  ASSERT_FALSE(end.has_value());
  EXPECT_NE(end.error().Message.find(empty.Path()), std::string::npos) << end.error().Message;
}

TEST_F(MergeTest, ABaselineOfAnotherPresetIsRefusedAndNothingIsWritten) {
  ScratchDir baseline;
  baseline.Write("results.json",
                 R"({"schemaVersion": 1, "site": {"domain": "example.org", "preset": "desktop",
                     "categories": ["performance", "seo", "accessibility", "best-practices"]},
                     "pages": []})");
  console::Capture capture;
  auto end = MergeShards(out_, {first_.Path(), second_.Path()},
                         {.LogoPath = "", .BaselineDir = baseline.Path()});
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().Message, "--baseline " + baseline.Path() +
                                     " was measured with --preset desktop, this run with mobile: "
                                     "only runs of the same site and categories that share a "
                                     "device are compared");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(MergeTest, KeepsTheLeftOutCountsAndChecksTheWholeBudget) {
  journal::RunHeader one = Header(1), two = Header(2);
  one.LeftOut.Counts = two.LeftOut.Counts = {3, 0, 1};
  ASSERT_TRUE(journal::WriteHeader(first_.Path(), one));
  ASSERT_TRUE(journal::WriteHeader(second_.Path(), two));
  for (size_t i = 0; i < 2; ++i) Finish(first_, i, 0.9);
  for (size_t i = 2; i < 4; ++i) Finish(second_, i, 0.9);
  audit::SiteAuditData site;
  site.Observatory = {"C", "40", ""};
  ASSERT_TRUE(journal::WriteSite(first_.Path(), site));

  auto budget = budget::ParseBudget(R"([{"minObservatoryGrade": "B"}])", "b.json");
  ASSERT_TRUE(budget);
  console::Capture capture;
  auto end = MergeShards(out_, {first_.Path(), second_.Path()},
                         {.LogoPath = "", .Budget = *budget, .NoBaseline = true});
  ASSERT_TRUE(end.has_value()) << end.error().Message;
  EXPECT_TRUE(end->BudgetFailed) << "the site limit is tried on the merged site";
  auto results = nlohmann::json::parse(Slurp(out_ + "/results.json"));
  EXPECT_EQ(results["leftOut"]["total"], 4);
  EXPECT_EQ(results["budget"]["assertions"][0]["actual"], "C");
  EXPECT_EQ(results["budget"]["siteLimitsElsewhere"], false);
  EXPECT_TRUE(std::filesystem::exists(out_ + "/junit.xml"));
  EXPECT_NE(capture.Text().find("[ERR]  Budget failed: 1 error(s)"), std::string::npos)
      << capture.Text();
}

}  // namespace
}  // namespace kwa::pipeline

namespace kwa::pipeline {
namespace {

TEST_F(MergeTest, ABudgetRuleOfADeviceTheShardsDidNotMeasureIsRefused) {
  for (size_t i = 0; i < 2; ++i) Finish(first_, i, 0.9);
  for (size_t i = 2; i < 4; ++i) Finish(second_, i, 0.9);
  auto budget = budget::ParseBudget(
      R"([{"minScore": {"seo": 1}}, {"device": "desktop", "minScore": {"seo": 1}}])", "b.json");
  ASSERT_TRUE(budget);
  console::Capture capture;
  auto end = MergeShards(out_, {first_.Path(), second_.Path()},
                         {.LogoPath = "", .Budget = *budget, .NoBaseline = true});
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().Message,
            "budget b.json: rule 2, device: \"desktop\" is not measured by this run (--preset "
            "mobile)");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

}  // namespace
}  // namespace kwa::pipeline
