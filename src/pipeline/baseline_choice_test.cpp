#include "pipeline/baseline_choice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "report/results_json.h"
#include "test_support.h"

namespace kwa::pipeline {
namespace {

using kwa::testing::ScratchDir;

/// The settings every run of these tests shares unless a test changes them: a.example,
/// mobile, two categories, pages from discovery without filters.
void Alike(report::SiteReport& run) {
  run.Cfg.Domain = "a.example";
  run.Cfg.Preset = "mobile";
  run.Cfg.Categories = "performance,seo";
  run.Selection = discovery::PageSelection{};
}

/// A report folder of an earlier run of a.example holding a results.json with one page of
/// the given performance score; `change` alters the run before it is written.
std::string EarlierRun(const ScratchDir& root, const std::string& stamp, double perf,
                       void (*change)(report::SiteReport&) = nullptr) {
  report::SiteReport run;
  Alike(run);
  run.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  if (change != nullptr) change(run);
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Lighthouse.Audited = true;
  page.Lighthouse.Performance = perf;
  run.Pages = {page};
  return root.Write("a.example_" + stamp + "/results.json", report::ResultsDocument(run).dump());
}

report::SiteReport ThisRun(const ScratchDir& root) {
  report::SiteReport now;
  Alike(now);
  now.Cfg.Timestamp = "20261215_120000";
  now.Cfg.ReportDir = root.Path() + "/a.example_20261215_120000";
  std::filesystem::create_directories(now.Cfg.ReportDir);
  audit::AuditResult page;
  page.URL = "https://a.example/";
  page.Lighthouse.Audited = true;
  page.Lighthouse.Performance = 0.5;
  now.Pages = {page};
  return now;
}

/// The performance score the baseline had for the page, or -1 when nothing was compared.
int64_t BaselineScore(const std::optional<compare::Comparison>& c) {
  if (!c || c->Pages.empty() || c->Pages[0].Scores.empty()) return -1;
  return c->Pages[0].Scores[0].Before;
}

TEST(CompareWithBaseline, TakesTheNewestEarlierRunWithReadableResults) {
  ScratchDir root;
  EarlierRun(root, "20261213_080000", 0.7);
  EarlierRun(root, "20261214_080000", 0.8);
  root.Write("a.example_20261214_100000/summary.md", "a run without results.json");
  root.Write("a.example_20261214_110000/results.json", "{\"schemaVersion\": 4, \"pages\": []}");
  EarlierRun(root, "20261216_080000", 0.9);  // later than this run
  report::SiteReport now = ThisRun(root);

  console::Capture out;
  auto c = CompareWithBaseline(now, {});
  EXPECT_EQ(BaselineScore(c), 80);
  EXPECT_EQ(c->BaselineFolder, "a.example_20261214_080000");
  // The folder without results is passed over in silence; the unreadable one is named once.
  const std::string text = out.Text();
  EXPECT_EQ(kwa::testing::CountOf(text, "[WARN]"), 1u) << text;
  EXPECT_NE(text.find("Baseline ignored: " + root.Path() +
                      "/a.example_20261214_110000/results.json: schema version 4"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Baseline    : a.example_20261214_080000 (2026-12-14 09:30)"),
            std::string::npos)
      << text;
}

TEST(CompareWithBaseline, AnExplicitBaselineWinsAndABadOneIsIgnoredWithOneWarning) {
  ScratchDir root;
  EarlierRun(root, "20261214_080000", 0.8);
  const std::string older =
      std::filesystem::path(EarlierRun(root, "20261201_080000", 0.6)).parent_path().string();
  report::SiteReport now = ThisRun(root);
  {
    console::Capture quiet;
    EXPECT_EQ(BaselineScore(CompareWithBaseline(now, {older, false})), 60);
  }

  console::Capture out;
  EXPECT_FALSE(CompareWithBaseline(now, {root.Path() + "/missing", false}));
  EXPECT_EQ(kwa::testing::CountOf(
                out.Text(), "[WARN] Baseline ignored: " + root.Path() + "/missing/results.json: "),
            1u)
      << out.Text();
  EXPECT_FALSE(CompareWithBaseline(now, {older, true})) << "--no-baseline turns it off";
}

TEST(CompareWithBaseline, NoEarlierRunNoComparison) {
  ScratchDir root;
  report::SiteReport now = ThisRun(root);
  console::Capture out;
  EXPECT_FALSE(CompareWithBaseline(now, {}));
  EXPECT_EQ(out.Text(), "");
}

TEST(CompareWithBaseline, AnInterruptedRunLosesNoPages) {
  ScratchDir root;
  report::SiteReport before;
  Alike(before);
  before.Cfg.AuditDateISO = "2026-12-14T09:30:00+01:00";
  before.Pages.resize(2);
  before.Pages[0].URL = "https://a.example/";
  before.Pages[1].URL = "https://a.example/later";
  root.Write("a.example_20261214_080000/results.json", report::ResultsDocument(before).dump());
  report::SiteReport now = ThisRun(root);
  console::Capture quiet;
  auto finished = CompareWithBaseline(now, {});
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->GonePages, std::vector<std::string>{"https://a.example/later"});
  now.Interrupted = true;
  auto stopped = CompareWithBaseline(now, {});
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->GonePages.empty()) << "the run did not get to that page";
}

TEST(CompareWithBaseline, TakesOnlyARunMeasuredAndChosenAlike) {
  // Each earlier run is newer than the comparable one and differs in one way: each is passed
  // over, and the reports compare with the older run measured alike.
  struct Case {
    const char* stamp;
    void (*change)(report::SiteReport&);
  } unlike[] = {
      {"20261214_080000", [](report::SiteReport& r) { r.Cfg.Preset = "desktop"; }},
      {"20261214_081000", [](report::SiteReport& r) { r.Cfg.Categories = "performance"; }},
      {"20261214_082000", [](report::SiteReport& r) { r.ShardIndex = 1, r.ShardCount = 2; }},
      {"20261214_083000", [](report::SiteReport& r) { r.Interrupted = true; }},
      {"20261214_084000", [](report::SiteReport& r) { r.Selection->Source = "list"; }},
      {"20261214_085000", [](report::SiteReport& r) { r.Selection->Exclude = {"/blog/"}; }},
      {"20261214_086000", [](report::SiteReport& r) { r.Selection->Robots = true; }},
      {"20261214_087000", [](report::SiteReport& r) { r.Selection->Max = 5; }},
      {"20261214_088000", [](report::SiteReport& r) { r.Selection.reset(); }},
  };
  ScratchDir root;
  EarlierRun(root, "20261213_080000", 0.6, [](report::SiteReport& r) {
    r.Cfg.Categories = "seo, performance";  // the same set in another order
  });
  report::SiteReport now = ThisRun(root);
  for (const auto& c : unlike) {
    EarlierRun(root, c.stamp, 0.9, c.change);
    console::Capture quiet;
    auto chosen = CompareWithBaseline(now, {});
    ASSERT_TRUE(chosen) << c.stamp;
    EXPECT_EQ(chosen->BaselineFolder, "a.example_20261213_080000") << c.stamp;
  }

  // Without the comparable run there is none: said once, naming the newest and why.
  std::filesystem::remove_all(root.Path() + "/a.example_20261213_080000");
  console::Capture out;
  EXPECT_FALSE(CompareWithBaseline(now, {}));
  EXPECT_NE(out.Text().find("Baseline    : no earlier comparable run (the newest, "
                            "a.example_20261214_088000 does not say how it chose its pages)"),
            std::string::npos)
      << out.Text();
}

TEST(CompareWithBaseline, AnExplicitBaselineOfAnotherSitePresetOrCategoriesIsRefused) {
  ScratchDir root;
  const std::string dir =
      std::filesystem::path(EarlierRun(root, "20261214_080000", 0.8,
                                       [](report::SiteReport& r) { r.Cfg.Preset = "desktop"; }))
          .parent_path()
          .string();
  struct Case {
    const char* domain;
    const char* preset;
    const char* cats;
    const char* says;  // "" when accepted
  } cases[] = {
      {"a.example", "desktop", "seo,performance", ""},
      {"b.example", "desktop", "performance,seo", "is a run of a.example, not b.example"},
      {"a.example", "mobile", "performance,seo",
       "was measured with --preset desktop, this run with mobile"},
      {"a.example", "desktop", "performance",
       "audited the categories performance,seo, this run performance"},
  };
  for (const auto& c : cases) {
    auto fits = CheckExplicitBaseline(dir, c.domain, c.preset, c.cats);
    if (std::string(c.says).empty()) {
      EXPECT_TRUE(fits) << fits.error().Message;
      continue;
    }
    ASSERT_FALSE(fits) << c.says;
    EXPECT_EQ(fits.error().Message, "--baseline " + dir + " " + c.says +
                                        ": only runs of the same site and categories that share "
                                        "a device are compared");
  }
  EXPECT_TRUE(CheckExplicitBaseline(root.Path() + "/none", "b.example", "mobile", "seo"))
      << "a folder that cannot be read is named later, when the run compares";
}

TEST(Mismatch, RunsThatShareADeviceAreComparable) {
  const struct {
    const char* then;  // the baseline's preset
    std::vector<config::Device> devices;
    const char* now;
    const char* says;  // "" when comparable
  } cases[] = {
      {"mobile", {config::Device::Mobile}, "mobile", ""},
      {"mobile", {config::Device::Mobile}, "mobile,desktop", ""},
      {"mobile", {config::Device::Mobile}, "desktop,mobile", ""},
      {"mobile,desktop", {config::Device::Mobile, config::Device::Desktop}, "desktop", ""},
      {"desktop,mobile", {config::Device::Desktop, config::Device::Mobile}, "mobile,desktop", ""},
      {"mobile",
       {config::Device::Mobile},
       "desktop",
       "was measured with --preset mobile, this run with desktop"},
      {"desktop",
       {config::Device::Desktop},
       "mobile",
       "was measured with --preset desktop, this run with mobile"},
      {"", {}, "mobile", "was measured with --preset (none), this run with mobile"},
      {"tablet",
       {},
       "mobile,desktop",
       "was measured with --preset tablet, this run with "
       "mobile,desktop"},
  };
  for (const auto& c : cases) {
    compare::Baseline b;
    b.Domain = "a.example";
    b.Categories = {"performance"};
    b.Preset = c.then;
    b.Devices = c.devices;
    EXPECT_EQ(Mismatch(b, "a.example", c.now, "performance"), c.says)
        << c.then << " against " << c.now;
  }
}

TEST(CompareWithBaseline, TakesAnEarlierRunThatSharesADevice) {
  // A two-device run is the baseline of a mobile run, and a mobile run that of a two-device
  // run, whose desktop is then new.
  ScratchDir root;
  EarlierRun(root, "20261214_080000", 0.8,
             [](report::SiteReport& r) { r.Cfg.Preset = "mobile,desktop"; });
  report::SiteReport now = ThisRun(root);
  auto chosen = CompareWithBaseline(now, {});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->BaselineFolder, "a.example_20261214_080000");
  EXPECT_EQ(BaselineScore(chosen), 80);

  ScratchDir other;
  EarlierRun(other, "20261214_080000", 0.8);
  report::SiteReport both = ThisRun(other);
  both.Cfg.Preset = "desktop,mobile";
  audit::LighthouseRun mobile;
  mobile.Device = config::Device::Mobile;
  mobile.Audited = true;
  mobile.Performance = 0.7;
  both.Pages[0].Lighthouse.Device = config::Device::Desktop;
  both.Pages[0].OtherDevices = {mobile};
  auto compared = CompareWithBaseline(both, {});
  ASSERT_TRUE(compared);
  EXPECT_TRUE(compared->NewDevice) << "desktop, the first device, is new";
  EXPECT_EQ(BaselineScore(compared), -1) << "desktop's 50 is not compared with mobile's 80";
  const compare::DeviceChanges* onMobile = compared->On(config::Device::Mobile);
  ASSERT_NE(onMobile, nullptr);
  ASSERT_FALSE(onMobile->Pages.empty());
  ASSERT_FALSE(onMobile->Pages[0].Scores.empty());
  EXPECT_EQ(onMobile->Pages[0].Scores[0].Before, 80);
  EXPECT_EQ(onMobile->Pages[0].Scores[0].After, 70);
}

}  // namespace
}  // namespace kwa::pipeline
