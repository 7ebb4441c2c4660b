// A recorded user flow replayed for real: the fixture shop on 127.0.0.1, its two recordings
// (a search that goes through, and one whose field is gone) replayed by the flow runner with
// real Node, @puppeteer/replay, Lighthouse and Chromium.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "audit/flow_recording.h"
#include "audit/flow_runner.h"
#include "config/session.h"
#include "http_server.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFlows = std::string(kSourceDir) + "/tests/fixtures/flows";

/// The recording `name` with its placeholder origin made the server's.
audit::FlowRecording Recording(const ScratchDir& scratch, const std::string& name,
                               const TestServer& site) {
  std::string text = Slurp(kFlows + "/" + name);
  const std::string placeholder = "127.0.0.1:PORT";
  const std::string origin = "127.0.0.1:" + std::to_string(site.Port());
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + origin.size())) {
    text.replace(at, placeholder.size(), origin);
  }
  auto rec = audit::ReadRecording(scratch.Write(name, text));
  EXPECT_TRUE(rec.has_value()) << (rec ? "" : rec.error().Message);
  return rec ? *rec : audit::FlowRecording{};
}

bool Scored(const audit::Score& s) {
  return audit::IsNumber(s);
}

TEST(FlowRunner, RealReplaysMeasureEachStepAndStopAtAStepThatFails) {
  ASSERT_FALSE(platform::LookPath("lighthouse").empty()) << "run scripts/setup.sh first";
  ASSERT_FALSE(platform::LookPath("node").empty()) << "run scripts/setup.sh first";

  TestServer site;
  for (const char* page : {"index.html", "search.html", "results.html"}) {
    site.Page(std::string("/") + page, Slurp(kFlows + "/site/" + page));
  }
  site.Page("/", Slurp(kFlows + "/site/index.html"));

  ScratchDir scratch;
  const std::string reports = fs::path(scratch.Write("reports/.keep", "")).parent_path();
  config::Config cfg;
  cfg.ReportDir = reports;
  cfg.Categories = "performance,seo,accessibility,best-practices";
  cfg.Preset = "mobile";

  // The search goes through: every step measured, each in its own mode.
  const audit::FlowRecording search = Recording(scratch, "search.json", site);
  const audit::FlowResult done = audit::RunFlow(search, "flow_search", cfg, {});
  ASSERT_EQ(done.Runs.size(), 1u);
  const audit::FlowRun& run = done.Runs[0];
  EXPECT_EQ(run.FailedAt, 0u);
  EXPECT_EQ(run.Reason, "");
  EXPECT_EQ(run.ReportStem, "flow_search");
  ASSERT_EQ(run.Steps.size(), 5u);
  for (size_t i = 0; i < run.Steps.size(); ++i) {
    const audit::FlowStep& step = run.Steps[i];
    SCOPED_TRACE("measurement " + std::to_string(i + 1));
    ASSERT_EQ(step.State, audit::FlowStepState::Measured) << step.Reason;
    EXPECT_TRUE(step.Run.Audited);
    EXPECT_EQ(step.Run.Device, config::Device::Mobile);
    EXPECT_TRUE(fs::exists(reports + "/flow_search.step" + std::to_string(i + 1) + ".report.html"));
    switch (step.Mode) {
      case audit::FlowMode::Navigation:
        EXPECT_TRUE(Scored(step.Run.Performance));
        EXPECT_TRUE(Scored(step.Run.Accessibility));
        EXPECT_TRUE(Scored(step.Run.BestPractices));
        EXPECT_TRUE(Scored(step.Run.SEO));
        EXPECT_TRUE(step.Run.Metrics.LCP.Value);
        EXPECT_TRUE(step.Run.Metrics.FCP.Value);
        break;
      case audit::FlowMode::Timespan:
        EXPECT_TRUE(step.Run.Metrics.TBT.Value);
        EXPECT_TRUE(step.Run.Metrics.CLS.Value);
        EXPECT_TRUE(step.INP.Value) << "a click and typing are interactions";
        EXPECT_FALSE(Scored(step.Run.Accessibility));
        break;
      case audit::FlowMode::Snapshot:
        EXPECT_TRUE(Scored(step.Run.Accessibility));
        EXPECT_TRUE(Scored(step.Run.BestPractices));
        EXPECT_TRUE(Scored(step.Run.SEO));
        EXPECT_FALSE(Scored(step.Run.Performance));
        break;
    }
  }
  EXPECT_EQ(run.Steps[2].Mode, audit::FlowMode::Timespan);
  EXPECT_TRUE(fs::exists(reports + "/flow_search.flow.report.html"));
  auto flow =
      nlohmann::json::parse(Slurp(reports + "/flow_search.flow.report.json"), nullptr, false);
  ASSERT_TRUE(flow.is_object());
  ASSERT_EQ(flow["steps"].size(), 5u);
  EXPECT_EQ(flow["name"], "Search the catalogue");
  // The typed query reached the results page: the replay filled the field and submitted it.
  bool searched = false;
  for (const auto& r : site.Requests()) {
    searched = searched || (r.Path == "/results.html" && r.Query == "q=blue+teapot");
  }
  EXPECT_TRUE(searched);

  // The field is gone: the replay stops at its Recorder step, what came before is measured.
  const audit::FlowRecording broken = Recording(scratch, "broken.json", site);
  const audit::FlowResult failed = audit::RunFlow(broken, "flow_broken", cfg, {});
  ASSERT_EQ(failed.Runs.size(), 1u);
  const audit::FlowRun& stopped = failed.Runs[0];
  EXPECT_EQ(stopped.FailedAt, 4u);
  EXPECT_NE(stopped.Reason.find("Timed out"), std::string::npos) << stopped.Reason;
  EXPECT_NE(stopped.Reason.find("Timed out"), std::string::npos) << stopped.Reason;
  ASSERT_EQ(stopped.Steps.size(), 5u);
  EXPECT_EQ(stopped.Steps[0].State, audit::FlowStepState::Measured) << stopped.Steps[0].Reason;
  EXPECT_EQ(stopped.Steps[1].State, audit::FlowStepState::Measured) << stopped.Steps[1].Reason;
  EXPECT_EQ(stopped.Steps[2].State, audit::FlowStepState::Failed);
  EXPECT_EQ(stopped.Steps[2].Reason, stopped.Reason);
  EXPECT_FALSE(stopped.Steps[2].Run.Audited);
  EXPECT_EQ(stopped.Steps[3].State, audit::FlowStepState::NotRun);
  EXPECT_EQ(stopped.Steps[4].State, audit::FlowStepState::NotRun);
  EXPECT_EQ(stopped.ReportStem, "flow_broken") << "what was measured is still reported";
  EXPECT_TRUE(fs::exists(reports + "/flow_broken.step2.report.html"));
  EXPECT_FALSE(fs::exists(reports + "/flow_broken.step3.report.html"));
}

TEST(FlowRunner, RealReplayCarriesTheSessionAndWritesNoSecret) {
  ASSERT_FALSE(platform::LookPath("lighthouse").empty()) << "run scripts/setup.sh first";
  ASSERT_FALSE(platform::LookPath("node").empty()) << "run scripts/setup.sh first";
  const std::string cookie = "S3cretFlowCookie-5e7a", token = "T0kenFlow-91c3";

  // The members' shop: without the cookie and the header every page sends to /login, where
  // the recording's link is not.
  TestServer site;
  for (const char* page : {"index.html", "search.html", "results.html"}) {
    const std::string body = Slurp(kFlows + "/site/" + page);
    auto guarded = [body, cookie, token](const TestRequest& r) {
      std::string sent, auth;
      for (const auto& [name, value] : r.Headers) {
        if (name == "Cookie" || name == "cookie") sent = value;
        if (name == "Authorization" || name == "authorization") auth = value;
      }
      if (sent.find("sid=" + cookie) == std::string::npos || auth != "Bearer " + token) {
        return TestResponse{302, "", "text/html", {{"Location", "/login"}}};
      }
      return TestResponse{200, body, "text/html; charset=utf-8", {}};
    };
    site.Handle(std::string("/") + page, guarded);
    if (std::string(page) == "index.html") site.Handle("/", guarded);
  }
  site.Page("/login", "<!doctype html><html lang=en><title>Sign in</title><h1>Sign in</h1>");

  ScratchDir scratch;
  const std::string reports = fs::path(scratch.Write("reports/.keep", "")).parent_path();
  config::Config cfg;
  cfg.ReportDir = reports;
  cfg.Categories = "accessibility,seo";
  cfg.Preset = "mobile";
  auto session =
      config::Session::FromFlags({"Authorization: Bearer " + token}, {"sid=" + cookie}, "");
  ASSERT_TRUE(session.has_value());
  cfg.Session = session->ForSite("127.0.0.1:" + std::to_string(site.Port()));

  const audit::FlowResult result =
      audit::RunFlow(Recording(scratch, "search.json", site), "flow_search", cfg, {});
  ASSERT_EQ(result.Runs.size(), 1u);
  EXPECT_TRUE(result.Runs[0].Complete()) << result.Runs[0].Reason;
  bool searched = false;
  for (const auto& r : site.Requests()) {
    searched = searched || (r.Path == "/results.html" && r.Query == "q=blue+teapot");
  }
  EXPECT_TRUE(searched);
  for (const auto& f : platform::WalkFiles(reports)) {
    const std::string text = Slurp(f);
    EXPECT_EQ(text.find(cookie), std::string::npos) << f;
    EXPECT_EQ(text.find(token), std::string::npos) << f;
  }
}

}  // namespace
}  // namespace kwa::testing
