#include "audit/flow.h"

#include <gtest/gtest.h>

#include "audit/flow_recording.h"
#include "audit/flow_runner.h"
#include "test_support.h"

namespace kwa::audit {
namespace {

FlowRecording shape() {
  auto rec = ParseRecording(kwa::testing::ReadFixture("flows/recording_shape.json"),
                            "flows/recording_shape.json");
  EXPECT_TRUE(rec.has_value()) << (rec ? "" : rec.error().Message);
  return rec.value_or(FlowRecording{});
}

struct Planned {
  FlowMode Mode;
  size_t First, Last;
};

void expectPlan(const std::vector<FlowStep>& plan, const std::vector<Planned>& want) {
  ASSERT_EQ(plan.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("measurement " + std::to_string(i + 1));
    EXPECT_EQ(plan[i].Mode, want[i].Mode);
    EXPECT_EQ(plan[i].First, want[i].First);
    EXPECT_EQ(plan[i].Last, want[i].Last);
    EXPECT_EQ(plan[i].State, FlowStepState::NotRun);
  }
}

RecorderStep step(std::string type, bool navigates = false) {
  return RecorderStep{std::move(type), "", navigates};
}

// A page load is measured alone, the interactions between two loads together, the end state
// once; the viewport step belongs to nothing, since the device comes from the run.
TEST(PlanFlow, LoadsAreNavigationsInteractionsBetweenThemOneTimespanThenASnapshot) {
  expectPlan(PlanFlow(shape().Steps), {{FlowMode::Navigation, 2, 2},
                                       {FlowMode::Navigation, 3, 3},
                                       {FlowMode::Timespan, 4, 5},
                                       {FlowMode::Navigation, 6, 6},
                                       {FlowMode::Timespan, 7, 7},
                                       {FlowMode::Snapshot, 7, 7}});
}

TEST(PlanFlow, EdgesOfARecording) {
  // Only a page to open: a navigation and the snapshot after it.
  expectPlan(PlanFlow({step("setViewport"), step("navigate", true)}),
             {{FlowMode::Navigation, 2, 2}, {FlowMode::Snapshot, 2, 2}});
  // A viewport change between interactions does not split their timespan.
  expectPlan(
      PlanFlow({step("navigate", true), step("click"), step("setViewport"), step("scroll")}),
      {{FlowMode::Navigation, 1, 1}, {FlowMode::Timespan, 2, 4}, {FlowMode::Snapshot, 4, 4}});
  expectPlan(PlanFlow({}), {});
}

TEST(RecorderStepsText, NamesTheRecorderStepsByIndexAndType) {
  const FlowRecording rec = shape();
  const auto plan = PlanFlow(rec.Steps);
  EXPECT_EQ(RecorderStepsText(plan[0], rec), "step 2 (navigate)");
  EXPECT_EQ(RecorderStepsText(plan[2], rec), "steps 4–5 (click, change)");
  EXPECT_EQ(RecorderStepsText(plan[5], rec), "after step 7");
}

TEST(FlowStem, FileNameWithoutJsonPrefixedAndUniqueWithinTheSite) {
  FlowRecording rec;
  rec.Name = "Checkout.JSON";
  StemSet stems;
  EXPECT_EQ(FlowStem(rec, stems), "flow_Checkout");
  EXPECT_EQ(FlowStem(rec, stems), "flow_Checkout_2");
  rec.Name = "a/b?c.json";
  EXPECT_EQ(FlowStem(rec, stems).find('/'), std::string::npos);
}

TEST(FlowRun, CompleteOnlyWhenEveryStepWasMeasured) {
  FlowRun run;
  EXPECT_FALSE(run.Complete());  // nothing measured is not a clean result
  run.Steps = PlanFlow({step("navigate", true)});
  for (auto& s : run.Steps) s.State = FlowStepState::Measured;
  EXPECT_TRUE(run.Complete());
  run.Steps.back().State = FlowStepState::NotRun;
  EXPECT_FALSE(run.Complete());
}

}  // namespace
}  // namespace kwa::audit
