#include "audit/flow_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audit/flow_recording.h"
#include "audit/flow_runner_detail.h"
#include "platform/files.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

using kwa::testing::FakeBin;
using kwa::testing::ReadFixture;
using kwa::testing::ScopedEnv;
using kwa::testing::ScratchDir;
using nlohmann::json;

/// The search recording of the fixture site, as the run reads it before replaying it.
FlowRecording searchRecording() {
  auto rec = ParseRecording(ReadFixture("flows/search.json"), "flows/search.json");
  EXPECT_TRUE(rec.has_value()) << (rec ? "" : rec.error().Message);
  return rec ? *rec : FlowRecording{};
}

FlowRun plannedRun(const FlowRecording& rec) {
  FlowRun run;
  run.Steps = PlanFlow(rec.Steps);
  return run;
}

double number(const Score& s) {
  return std::holds_alternative<double>(s) ? std::get<double>(s) : -1;
}

bool notAvailable(const Score& s) {
  return s == NotAvailable();
}

/// The manifest the script prints: each step's state (measured ones numbered in order) and
/// where the replay failed.
std::string manifest(const std::vector<std::string>& states, size_t failedAt = 0,
                     const std::string& type = "", const std::string& error = "") {
  json steps = json::array();
  size_t r = 0;
  for (const auto& s : states) {
    json e = {{"state", s}};
    if (s == "measured") e["result"] = r++;
    steps.push_back(e);
  }
  return json{{"steps", steps},
              {"failedAt", failedAt},
              {"failedType", type},
              {"error", error},
              {"flowReport", r > 0}}
      .dump();
}

TEST(FlowRunner, TheFixtureRecordingIsPlannedAsTheReplayMeasuresIt) {
  const FlowRecording rec = searchRecording();
  ASSERT_EQ(rec.Steps.size(), 6u);
  const FlowRun run = plannedRun(rec);
  ASSERT_EQ(run.Steps.size(), 5u);
  const FlowMode modes[] = {FlowMode::Navigation, FlowMode::Navigation, FlowMode::Timespan,
                            FlowMode::Navigation, FlowMode::Snapshot};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(run.Steps[i].Mode, modes[i]) << i;
  EXPECT_EQ(run.Steps[2].First, 4u);
  EXPECT_EQ(run.Steps[2].Last, 5u);
}

TEST(FlowRunner, EveryMeasuredStepKeepsWhatItsModeMeasures) {
  const FlowRecording rec = searchRecording();
  FlowRun run = plannedRun(rec);
  const std::string out = "a line a library printed\n" +
                          manifest({"measured", "measured", "measured", "measured", "measured"}) +
                          "\n";
  ASSERT_TRUE(detail::ReadFlowOutcome(out, ReadFixture("flows/search.flow.report.json"), rec, run));
  EXPECT_EQ(run.FailedAt, 0u);
  EXPECT_EQ(run.Reason, "");
  ASSERT_TRUE(run.Complete());
  for (const FlowStep& s : run.Steps) {
    EXPECT_TRUE(s.Run.Audited);
    EXPECT_EQ(s.Reason, "");
    EXPECT_EQ(s.Run.LighthouseVersion, "12.8.2");
  }

  // A navigation: every category and the page's metrics, its failing checks.
  const LighthouseRun& home = run.Steps[0].Run;
  EXPECT_DOUBLE_EQ(number(home.Performance), 0.98);
  EXPECT_DOUBLE_EQ(number(home.Accessibility), 1);
  EXPECT_DOUBLE_EQ(number(home.BestPractices), 0.96);
  EXPECT_DOUBLE_EQ(number(home.SEO), 1);
  EXPECT_TRUE(home.Metrics.LCP.Value);
  EXPECT_TRUE(home.Metrics.FCP.Value);
  EXPECT_DOUBLE_EQ(home.Metrics.TBT.Value.value_or(-1), 151);
  EXPECT_EQ(home.FailingChecks, std::vector<std::string>{"Console errors"});
  EXPECT_FALSE(run.Steps[0].INP.Value) << "a navigation has no interactions";

  // A timespan: performance, blocking time, layout shift and the interaction's paint; the
  // best practices Lighthouse also scored are not its mode's.
  const FlowStep& typing = run.Steps[2];
  EXPECT_DOUBLE_EQ(number(typing.Run.Performance), 1);
  EXPECT_TRUE(notAvailable(typing.Run.BestPractices));
  EXPECT_TRUE(notAvailable(typing.Run.Accessibility));
  EXPECT_TRUE(notAvailable(typing.Run.SEO));
  EXPECT_DOUBLE_EQ(typing.INP.Value.value_or(-1), 82.162);
  EXPECT_EQ(typing.INP.Shown.value_or(""), "80\u00a0ms") << "Lighthouse's own wording";
  EXPECT_TRUE(typing.Run.Metrics.TBT.Value);
  EXPECT_DOUBLE_EQ(typing.Run.Metrics.CLS.Value.value_or(-1), 0);
  EXPECT_FALSE(typing.Run.Metrics.LCP.Value);
  EXPECT_FALSE(typing.Run.Metrics.PageWeight.Value) << "the report has it; the mode does not";

  // A snapshot: the page's state, no speed. Lighthouse scores its performance 0 there.
  const LighthouseRun& end = run.Steps[4].Run;
  EXPECT_TRUE(notAvailable(end.Performance));
  EXPECT_DOUBLE_EQ(number(end.Accessibility), 1);
  EXPECT_DOUBLE_EQ(number(end.BestPractices), 1);
  EXPECT_DOUBLE_EQ(number(end.SEO), 1);
  EXPECT_EQ(end.Metrics, PageMetrics{});
}

TEST(FlowRunner, AFailingCheckOfAnotherModesCategoryIsNotTheStepsFinding) {
  const FlowRecording rec = searchRecording();
  json report = json::parse(ReadFixture("flows/search.flow.report.json"));
  // The console error of the home page, as a timespan over the typing would see it.
  json& timespan = report["steps"][2]["lhr"];
  timespan["audits"]["errors-in-console"] =
      report["steps"][0]["lhr"]["audits"]["errors-in-console"];
  timespan["categories"]["best-practices"]["auditRefs"].push_back(
      {{"id", "errors-in-console"}, {"weight", 1}, {"group", "best-practices-general"}});
  FlowRun run = plannedRun(rec);
  ASSERT_TRUE(detail::ReadFlowOutcome(
      manifest({"measured", "measured", "measured", "measured", "measured"}), report.dump(), rec,
      run));
  EXPECT_TRUE(run.Steps[2].Run.FailingChecks.empty());
  for (const auto& f : run.Steps[2].Run.Findings) EXPECT_EQ(f.Category, "performance") << f.ID;
  EXPECT_EQ(run.Steps[0].Run.FailingChecks, std::vector<std::string>{"Console errors"});
}

TEST(FlowRunner, AStepThatFailsEndsTheReplayAndTheRestDoNotRun) {
  const FlowRecording rec = searchRecording();
  FlowRun run = plannedRun(rec);
  ASSERT_TRUE(
      detail::ReadFlowOutcome(manifest({"measured", "measured", "failed", "notRun", "notRun"}, 4,
                                       "click", "Timed out after waiting 5000ms"),
                              ReadFixture("flows/search.flow.report.json"), rec, run));
  EXPECT_EQ(run.FailedAt, 4u);
  EXPECT_EQ(run.Reason, "Timed out after waiting 5000ms");
  EXPECT_FALSE(run.Complete());
  const FlowStepState states[] = {FlowStepState::Measured, FlowStepState::Measured,
                                  FlowStepState::Failed, FlowStepState::NotRun,
                                  FlowStepState::NotRun};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(run.Steps[i].State, states[i]) << i;
    EXPECT_EQ(run.Steps[i].Run.Audited, i < 2) << i;
  }
  EXPECT_EQ(run.Steps[2].Reason, run.Reason);
  EXPECT_EQ(run.Steps[3].Reason, "the replay stopped at step 4 (click)");
  EXPECT_TRUE(notAvailable(run.Steps[2].Run.Performance)) << "a failed step shows no score";
}

TEST(FlowRunner, AStepLighthouseCouldNotMeasureIsFailed) {
  const FlowRecording rec = searchRecording();
  const std::string all = manifest({"measured", "measured", "measured", "measured", "measured"});
  json withError = json::parse(ReadFixture("flows/search.flow.report.json"));
  withError["steps"][1]["lhr"]["runtimeError"] = {
      {"code", "NO_FCP"}, {"message", "The page did not paint any content."}};
  json shortReport = json::parse(ReadFixture("flows/search.flow.report.json"));
  shortReport["steps"].erase(4);
  struct Case {
    const char* name;
    std::string report;
    size_t step;
    std::string reason;
  } cases[] = {
      {"Lighthouse error", withError.dump(), 1,
       "Lighthouse could not measure it: The page did not paint any content."},
      {"no report of the step", shortReport.dump(), 4,
       "Lighthouse's report of this step is missing from the flow report"},
      {"no flow report", "", 0, "Lighthouse's report of this step is missing from the flow report"},
      {"flow report not JSON", "{\"steps\": [", 0,
       "Lighthouse's report of this step is missing from the flow report"},
  };
  for (const auto& c : cases) {
    FlowRun run = plannedRun(rec);
    ASSERT_TRUE(detail::ReadFlowOutcome(all, c.report, rec, run)) << c.name;
    EXPECT_EQ(run.Steps[c.step].State, FlowStepState::Failed) << c.name;
    EXPECT_EQ(run.Steps[c.step].Reason, c.reason) << c.name;
    EXPECT_FALSE(run.Steps[c.step].Run.Audited) << c.name;
    EXPECT_FALSE(run.Complete()) << c.name;
  }
}

TEST(FlowRunner, OutputWithoutAManifestLeavesTheRunAsItWas) {
  const FlowRecording rec = searchRecording();
  for (const char* out :
       {"", "\n", "Error: Cannot find module\n", "[1, 2]\n", "{\"steps\": []}\ntrailing words\n"}) {
    FlowRun run = plannedRun(rec);
    const FlowRun before = run;
    EXPECT_FALSE(detail::ReadFlowOutcome(out, "", rec, run)) << out;
    EXPECT_EQ(run.Steps.size(), before.Steps.size());
    for (const auto& s : run.Steps) EXPECT_EQ(s.State, FlowStepState::NotRun) << out;
  }
}

TEST(FlowRunner, TheSettingsTellTheScriptThePlanTheDeviceAndTheBrowser) {
  const FlowRecording rec = searchRecording();
  config::Config cfg;
  cfg.Categories = "performance, accessibility,seo";
  const std::vector<FlowStep> plan = PlanFlow(rec.Steps);

  detail::FlowReplaySetup own{.Modules = "/usr/lib/node_modules",
                              .Device = config::Device::Desktop,
                              .OutBase = "/r/flow_search.desktop",
                              .Chrome = "/usr/bin/chromium",
                              .Root = true,
                              .Limit = std::chrono::minutes(10)};
  json s = json::parse(detail::FlowRunnerSettings(rec, plan, cfg, own));
  EXPECT_EQ(s["modules"], "/usr/lib/node_modules");
  EXPECT_EQ(s["recording"], rec.Text) << "the script replays the text as it was read";
  EXPECT_EQ(s["title"], "Search the catalogue");
  EXPECT_EQ(s["device"], "desktop");
  EXPECT_EQ(s["categories"], json({"performance", "accessibility", "seo"}));
  EXPECT_EQ(s["stepTimeout"], 30000);
  EXPECT_EQ(s["limit"], 600000);
  EXPECT_EQ(s["outBase"], "/r/flow_search.desktop");
  EXPECT_EQ(s["browser"]["executablePath"], "/usr/bin/chromium");
  EXPECT_EQ(s["browser"]["args"][0], "--no-sandbox");
  EXPECT_FALSE(s["browser"].contains("port"));
  EXPECT_EQ(s["disableStorageReset"], false);
  ASSERT_EQ(s["plan"].size(), plan.size());
  EXPECT_EQ(s["plan"][2], json({{"mode", "timespan"},
                                {"first", 4},
                                {"last", 5},
                                {"name", "Steps 4–5 (click, change)"}}));
  EXPECT_EQ(s["plan"][4]["mode"], "snapshot");
  EXPECT_EQ(s["plan"][4]["name"], "After step 6");

  // With a session the script attaches to the browser that holds it and keeps its storage.
  detail::FlowReplaySetup session = own;
  session.Port = 40123;
  json t = json::parse(detail::FlowRunnerSettings(rec, plan, cfg, session));
  EXPECT_EQ(t["browser"], json({{"port", 40123}}));
  EXPECT_EQ(t["disableStorageReset"], true);
}

TEST(FlowRunner, TheModulesFolderMustHoldEveryPackageTheScriptImports) {
  ScratchDir scratch;
  const std::string root = scratch.Path() + "/modules";
  EXPECT_EQ(detail::MissingFlowModules(root), "lighthouse is not installed (run scripts/setup.sh)");
  scratch.Write("modules/lighthouse/package.json", "{}");
  scratch.Write("modules/puppeteer-core/package.json", "{}");
  EXPECT_EQ(detail::MissingFlowModules(root),
            "@puppeteer/replay is not installed (run scripts/setup.sh)");
  scratch.Write("modules/@puppeteer/replay/package.json", "{}");
  EXPECT_EQ(detail::MissingFlowModules(root), "");
}

/// RunFlow with stand-ins for node and npm: npm names a modules folder of the scratch, node
/// runs `nodeBody` (a shell script; $2 is the settings file).
struct FakeReplay {
  ScratchDir scratch;
  FakeBin bin{scratch};
  config::Config cfg;
  std::string reports;

  FakeReplay() {
    for (const char* pkg : {"lighthouse", "@puppeteer/replay", "puppeteer-core"}) {
      scratch.Write(std::string("modules/") + pkg + "/package.json", "{}");
    }
    bin.AddScript("npm", "echo '" + scratch.Path() + "/modules'");
    reports = scratch.Path() + "/reports";
    scratch.Write("reports/.keep", "");
    cfg.ReportDir = reports;
    cfg.Categories = "performance,accessibility,best-practices,seo";
    cfg.ChromeBin = "/usr/bin/chromium";
  }
  /// node: keeps its settings as settings.<device>.json, writes the fixture's flow report
  /// under the settings' outBase and prints `out`.
  void NodeWrites(const std::string& out) {
    scratch.Write("manifest.txt", out);
    scratch.Write("flow.json", ReadFixture("flows/search.flow.report.json"));
    bin.AddScript("node",
                  "out=$(sed -n 's/.*\"outBase\":\"\\([^\"]*\\)\".*/\\1/p' \"$2\")\n"
                  "dev=$(sed -n 's/.*\"device\":\"\\([a-z]*\\)\".*/\\1/p' \"$2\")\n"
                  "test -f \"$1\" || exit 9\n"
                  "cp \"$2\" '" +
                      scratch.Path() +
                      "'/settings.$dev.json\n"
                      "cp '" +
                      scratch.Path() +
                      "/flow.json' \"$out.flow.report.json\"\n"
                      "echo '<html></html>' > \"$out.flow.report.html\"\n"
                      "cat '" +
                      scratch.Path() + "/manifest.txt'\n");
  }
  FlowResult Run(const FlowRecording& rec) {
    ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
    return RunFlow(rec, "flow_search", cfg, std::chrono::milliseconds(0));
  }
};

TEST(FlowRunner, EachDeviceReplaysIntoItsOwnFilesAndRecord) {
  const FlowRecording rec = searchRecording();
  FakeReplay fake;
  fake.cfg.Preset = "desktop,mobile";
  fake.NodeWrites(manifest({"measured", "measured", "measured", "measured", "measured"}) + "\n");
  // A file an earlier replay left under a step's name goes before the replay.
  fake.scratch.Write("reports/flow_search.desktop.step5.report.html", "old");
  const FlowResult result = fake.Run(rec);
  EXPECT_EQ(result.Stem, "flow_search");
  EXPECT_EQ(result.Recording, rec);
  ASSERT_EQ(result.Runs.size(), 2u);
  const config::Device order[] = {config::Device::Desktop, config::Device::Mobile};
  for (size_t i = 0; i < 2; ++i) {
    const FlowRun& run = result.Runs[i];
    const std::string device = config::DeviceName(order[i]);
    EXPECT_EQ(run.Device, order[i]);
    EXPECT_EQ(run.ReportStem, "flow_search." + device);
    EXPECT_TRUE(run.Complete()) << run.Reason;
    for (const auto& s : run.Steps) EXPECT_EQ(s.Run.Device, order[i]);
    auto settings = json::parse(
        kwa::testing::Slurp(fake.scratch.Path() + "/settings." + device + ".json"), nullptr, false);
    ASSERT_TRUE(settings.is_object()) << device;
    EXPECT_EQ(settings["device"], device);
    EXPECT_EQ(settings["modules"], fake.scratch.Path() + "/modules");
    EXPECT_EQ(settings["outBase"], fake.reports + "/flow_search." + device);
    EXPECT_EQ(settings["browser"]["executablePath"], "/usr/bin/chromium");
  }
  EXPECT_FALSE(platform::Exists(fake.reports + "/flow_search.desktop.step5.report.html"));

  // One device: the files keep the stem alone.
  fake.cfg.Preset = "mobile";
  const FlowResult one = fake.Run(rec);
  ASSERT_EQ(one.Runs.size(), 1u);
  EXPECT_EQ(one.Runs[0].ReportStem, "flow_search");
  EXPECT_TRUE(platform::Exists(fake.reports + "/flow_search.flow.report.html"));
}

TEST(FlowRunner, AReplayThatCannotRunFailsItsFirstStepWithTheReason) {
  const FlowRecording rec = searchRecording();
  struct Case {
    const char* name;
    const char* node;  ///< the stand-in's body; nullptr: no node at all
    bool modules;      ///< the modules folder holds the three packages
    std::string reason;
  } cases[] = {
      {"no node", nullptr, true, "node is not installed"},
      {"no replay library", "exit 0", false,
       "@puppeteer/replay is not installed (run scripts/setup.sh)"},
      {"the script dies", "echo 'Error: boom' >&2; exit 3", true,
       "the replay script failed (exit status 3): Error: boom"},
      {"the script prints no manifest", "echo hello", true,
       "the replay script failed (exit status 0)"},
  };
  for (const auto& c : cases) {
    FakeReplay fake;
    fake.cfg.Preset = "mobile,desktop";
    if (!c.modules) platform::RemoveAll(fake.scratch.Path() + "/modules/@puppeteer");
    if (c.node != nullptr) fake.bin.AddScript("node", c.node);
    // Without node on PATH nothing else of ours may be found there either.
    ScopedEnv path("PATH",
                   c.node != nullptr ? fake.bin.Path() + ":/usr/bin:/bin" : fake.bin.Path());
    const FlowResult result = RunFlow(rec, "flow_search", fake.cfg, std::chrono::milliseconds(0));
    ASSERT_EQ(result.Runs.size(), 2u) << c.name << ": each device has its run, failed";
    for (const FlowRun& run : result.Runs) {
      EXPECT_EQ(run.Reason, c.reason) << c.name;
      EXPECT_EQ(run.FailedAt, 0u) << c.name;
      EXPECT_EQ(run.ReportStem, "") << c.name;
      ASSERT_EQ(run.Steps.size(), 5u) << c.name;
      EXPECT_EQ(run.Steps[0].State, FlowStepState::Failed) << c.name;
      EXPECT_EQ(run.Steps[0].Reason, c.reason) << c.name;
      for (size_t i = 1; i < run.Steps.size(); ++i) {
        EXPECT_EQ(run.Steps[i].State, FlowStepState::NotRun) << c.name;
        EXPECT_FALSE(run.Steps[i].Reason.empty()) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace kwa::audit
