#include "journal/journal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "audit/flow_recording.h"
#include "journal/run_journal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "report/display.h"
#include "test_support.h"

namespace kwa::journal {
namespace {

using kwa::testing::ScratchDir;

RunHeader Header() {
  RunHeader h;
  h.BaseURL = "https://example.org";
  h.Domain = "example.org";
  h.Method = "sitemap";
  h.Pages = {"https://example.org/", "https://example.org/a", "https://example.org/b"};
  h.Metrics["https://example.org/a"] = {
      discovery::WholeFact::Of(200), discovery::IndexFact::Of(true), discovery::WholeFact::Of(321),
      discovery::WholeFact::Of(40), ""};
  h.ShardIndex = 2;
  h.ShardCount = 3;
  h.Categories = "performance,seo";
  h.Preset = "desktop";
  h.Runs = 3;
  h.LHVersion = "12.8.2";
  h.Timestamp = "20261215_100000";
  h.AuditDate = "2026-12-15 10:00";
  h.AuditDateISO = "2026-12-15T10:00:00+00:00";
  h.Label = "release 4.2";
  h.LeftOut.Add(discovery::LeftOutReason::kRobots);
  h.LeftOut.Add(discovery::LeftOutReason::kRobots);
  h.LeftOut.Add(discovery::LeftOutReason::kExcluded);
  return h;
}

audit::AuditResult Page(const std::string& url, double perf) {
  audit::AuditResult r;
  r.URL = url;
  r.Lighthouse.Performance = perf;
  r.Lighthouse.Audited = true;
  return r;
}

TEST(Journal, WhatIsWrittenIsLoadedBack) {
  ScratchDir dir;
  ASSERT_TRUE(WriteHeader(dir.Path(), Header()));
  ASSERT_TRUE(WritePage(dir.Path(), 2, Page("https://example.org/b", 0.5)));
  ASSERT_TRUE(WritePage(dir.Path(), 0, Page("https://example.org/", 0.9)));
  audit::SiteAuditData site;
  site.Observatory.Grade = "A";
  ASSERT_TRUE(WriteSite(dir.Path(), site));

  auto loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message;
  const RunHeader& h = loaded->Header;
  EXPECT_EQ(h.BaseURL, "https://example.org");
  EXPECT_EQ(h.Domain, "example.org");
  EXPECT_EQ(h.Method, "sitemap");
  EXPECT_EQ(h.Pages, Header().Pages);
  ASSERT_EQ(h.Metrics.size(), 1u);
  EXPECT_EQ(report::FactText(h.Metrics.at("https://example.org/a").WordCount), "321");
  EXPECT_EQ(report::FactText(h.Metrics.at("https://example.org/a").TitleLength), "40");
  EXPECT_EQ(h.ShardIndex, 2);
  EXPECT_EQ(h.ShardCount, 3);
  EXPECT_EQ(h.Categories, "performance,seo");
  EXPECT_EQ(h.Preset, "desktop");
  EXPECT_EQ(h.Runs, 3);
  EXPECT_EQ(h.LHVersion, "12.8.2");
  EXPECT_EQ(h.Timestamp, "20261215_100000");
  EXPECT_EQ(h.AuditDate, "2026-12-15 10:00");
  EXPECT_EQ(h.AuditDateISO, "2026-12-15T10:00:00+00:00");
  EXPECT_EQ(h.Label, "release 4.2");
  EXPECT_EQ(h.LeftOut.Counts, Header().LeftOut.Counts);

  ASSERT_EQ(loaded->Pages.size(), 2u);
  EXPECT_EQ(loaded->Pages.at(0).Lighthouse.Performance, audit::Score(0.9));
  EXPECT_EQ(loaded->Pages.at(2).URL, "https://example.org/b");
  ASSERT_TRUE(loaded->Site.has_value());
  EXPECT_EQ(loaded->Site->Observatory.Grade, "A");
  EXPECT_TRUE(loaded->Unreadable.empty());
  // The files are named by position, so a listing shows the pages in order.
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/journal/pages/000003.json"));
}

TEST(Journal, AFileThatCannotBeUsedIsNamedAndItsPageCountsAsNotDone) {
  ScratchDir dir;
  ASSERT_TRUE(WriteHeader(dir.Path(), Header()));
  ASSERT_TRUE(WritePage(dir.Path(), 0, Page("https://example.org/", 0.9)));
  const std::string pages = dir.Path() + "/journal/pages/";
  // Cut short (a disk that filled), for another page than the list holds there, past the
  // list's end, and garbage; a rename's leftover temporary file is no journal file at all.
  dir.Write("journal/pages/000002.json", "{\"format\":1,\"position\":2,\"page\":{\"url\":\"ht");
  dir.Write("journal/pages/000003.json", PageText(2, Page("https://example.org/elsewhere", 1)));
  dir.Write("journal/pages/000009.json", PageText(8, Page("https://example.org/b", 1)));
  dir.Write("journal/pages/000004.json", "\x01\x02");
  dir.Write("journal/pages/000001.json.tmp.4242.0", "half");
  dir.Write("journal/site.json", "{\"format\":1}");

  auto loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->Pages.size(), 1u);
  EXPECT_EQ(loaded->Pages.count(0), 1u);
  EXPECT_FALSE(loaded->Site.has_value());
  ASSERT_EQ(loaded->Unreadable.size(), 5u);
  for (const char* named :
       {"000002.json", "000003.json", "000004.json", "000009.json", "site.json"}) {
    bool found = false;
    for (const auto& line : loaded->Unreadable) found = found || line.find(named) != line.npos;
    EXPECT_TRUE(found) << named;
  }
}

/// A page file of an earlier version names no device: it was measured on the run's device,
/// which its header's preset names. One of today's names its own.
TEST(Journal, APageFileNamingNoDeviceIsOnTheHeadersFirstDevice) {
  for (const char* preset : {"desktop", "desktop,mobile", "mobile"}) {
    SCOPED_TRACE(preset);
    ScratchDir dir;
    RunHeader h = Header();
    h.Preset = preset;
    ASSERT_TRUE(WriteHeader(dir.Path(), h));
    dir.Write("journal/pages/000001.json",
              R"({"format":1,"position":1,"page":{"url":"https://example.org/","audited":true}})");
    audit::AuditResult both = Page("https://example.org/a", 0.5);
    both.Lighthouse.Device = config::Device::Mobile;
    both.OtherDevices.emplace_back().Device = config::Device::Desktop;
    ASSERT_TRUE(WritePage(dir.Path(), 1, both));
    auto loaded = Load(dir.Path());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->Pages.size(), 2u);
    EXPECT_EQ(loaded->Pages.at(0).Lighthouse.Device, config::ParseDevices(preset)->front());
    EXPECT_TRUE(loaded->Pages.at(0).OtherDevices.empty());
    EXPECT_EQ(loaded->Pages.at(1).Lighthouse.Device, config::Device::Mobile);
    ASSERT_EQ(loaded->Pages.at(1).OtherDevices.size(), 1u);
    EXPECT_EQ(loaded->Pages.at(1).OtherDevices[0].Device, config::Device::Desktop);
  }
}

TEST(Journal, TheWayPagesWereChosenIsKeptAndAnOlderHeaderReadsWithoutIt) {
  RunHeader h = Header();
  h.Selection =
      discovery::PageSelection{"list", {"^https://example\\.org/docs"}, {"\\.pdf$"}, true, 40};
  auto back = ParseHeader(HeaderText(h));
  ASSERT_TRUE(back) << back.error().Message;
  ASSERT_TRUE(back->Selection.has_value());
  EXPECT_EQ(back->Selection->Source, "list");
  EXPECT_EQ(back->Selection->Include, h.Selection->Include);
  EXPECT_EQ(back->Selection->Exclude, h.Selection->Exclude);
  EXPECT_TRUE(back->Selection->Robots);
  EXPECT_EQ(back->Selection->Max, 40);
  EXPECT_TRUE(back->Selection->SameAs(*h.Selection));

  // A journal written before the selection was recorded still reads: not known, not "none".
  auto old = ParseHeader(HeaderText(Header()));
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->Selection.has_value());
  auto json = nlohmann::json::parse(HeaderText(h));
  json["page_selection"] = {{"source", "somewhere"}};
  auto odd = ParseHeader(json.dump());
  ASSERT_TRUE(odd) << "an unreadable selection does not cost the journal";
  EXPECT_FALSE(odd->Selection.has_value());
}

TEST(Journal, AFolderWithoutAUsableHeaderIsNoJournal) {
  ScratchDir dir;
  EXPECT_FALSE(Load(dir.Path()).has_value());
  for (const char* header :
       {"", "{}", "{\"format\":2,\"base_url\":\"https://x\",\"pages\":[]}",
        "{\"format\":1,\"base_url\":\"https://x\"}",
        "{\"format\":1,\"base_url\":\"https://x\",\"pages\":[{\"url\":\"https://x/\"},{}]}"}) {
    dir.Write("journal/run.json", header);
    EXPECT_FALSE(Load(dir.Path()).has_value()) << header;
  }
}

TEST(Journal, AHeaderWithAShardOrRunsOutOfRangeIsRefusedNamingTheFile) {
  ScratchDir dir;
  const std::string start =
      "{\"format\":1,\"base_url\":\"https://x\",\"pages\":[{\"url\":\"https://x/\"}]";
  struct Case {
    std::string members;
    std::string message;  // empty: loads
  };
  const std::string shard = "the journal's shard is not K of N with 1 ≤ K ≤ N ≤ 999999999";
  const std::string runs = "the journal's runs is not a whole number from 1 to 15";
  const Case cases[] = {
      {"", ""},
      {",\"shard\":{\"index\":2,\"count\":2},\"runs\":15", ""},
      {",\"shard\":{\"index\":1,\"count\":0}", shard},
      {",\"shard\":{\"index\":3,\"count\":2}", shard},
      {",\"shard\":{\"index\":0,\"count\":2}", shard},
      {",\"shard\":{\"index\":-1,\"count\":-1}", shard},
      {",\"shard\":{\"index\":1,\"count\":1000000000}", shard},
      {",\"shard\":{\"index\":1,\"count\":18446744073709551615}", shard},
      {",\"runs\":0", runs},
      {",\"runs\":16", runs},
      {",\"runs\":-3", runs},
  };
  for (const Case& c : cases) {
    dir.Write("journal/run.json", start + c.members + "}");
    auto loaded = Load(dir.Path());
    if (c.message.empty()) {
      EXPECT_TRUE(loaded.has_value()) << c.members << ": " << loaded.error().Message;
      continue;
    }
    ASSERT_FALSE(loaded.has_value()) << c.members;
    EXPECT_EQ(loaded.error().Message, dir.Path() + "/journal/run.json: " + c.message);
  }
}

TEST(Journal, JsonNestedTooDeepIsRefusedNotCrashedOn) {
  ScratchDir dir;
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  dir.Write("journal/run.json",
            "{\"format\":1,\"base_url\":\"https://x\",\"pages\":[{\"url\":\"https://x/\"}],"
            "\"extra\":" +
                deep + "}");
  auto loaded = Load(dir.Path());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().Message,
            dir.Path() + "/journal/run.json: nested deeper than 512 levels");
}

audit::FlowResult measuredFlow(const audit::FlowRecording& rec) {
  audit::FlowResult flow;
  flow.Recording = rec;
  flow.Stem = "flow_search";
  for (config::Device d : {config::Device::Mobile, config::Device::Desktop}) {
    audit::FlowRun run;
    run.Device = d;
    run.ReportStem = "flow_search." + std::string(config::DeviceName(d));
    run.Steps = audit::PlanFlow(rec.Steps);
    run.Steps[0].State = audit::FlowStepState::Measured;
    run.Steps[0].Run.Audited = true;
    run.Steps[0].Run.Device = d;
    run.Steps[0].Run.Performance = audit::Score(87.0);
    run.Steps[0].Run.FailingChecks = {"Image elements do not have [alt] attributes"};
    run.Steps[1].State = audit::FlowStepState::Failed;
    run.Steps[1].Reason = "Timed out after waiting 30000ms";
    run.Steps[1].INP.Value = 120;
    run.FailedAt = 2;
    run.Reason = run.Steps[1].Reason;
    flow.Runs.push_back(std::move(run));
  }
  return flow;
}

// A resumed run replays the recordings the interrupted one was given, and takes the flows it
// finished as they were, every device's steps with their states.
TEST(Journal, FlowsAndTheirRecordingsAreKeptAndLoadedBack) {
  ScratchDir dir;
  RunHeader h = Header();
  h.Preset = "mobile,desktop";
  auto rec = audit::ParseRecording(
      R"({"title": "Search", "steps": [{"type": "navigate", "url": "https://example.org/"},
          {"type": "click", "selectors": [["#q"]]}]})",
      "/home/u/search.json");
  ASSERT_TRUE(rec.has_value());
  h.Flows = {*rec};
  ASSERT_TRUE(WriteHeader(dir.Path(), h).has_value());
  const audit::FlowResult flow = measuredFlow(*rec);
  ASSERT_TRUE(WriteFlow(dir.Path(), 0, flow).has_value());

  auto loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message;
  EXPECT_EQ(loaded->Header.Flows, h.Flows);
  ASSERT_EQ(loaded->Flows.size(), 1u);
  const audit::FlowResult& back = loaded->Flows.at(0);
  EXPECT_EQ(back.Recording, *rec);
  EXPECT_EQ(back.Stem, flow.Stem);
  ASSERT_EQ(back.Runs.size(), 2u);
  for (size_t d = 0; d < 2; ++d) {
    const audit::FlowRun& want = flow.Runs[d];
    const audit::FlowRun& got = back.Runs[d];
    EXPECT_EQ(got.Device, want.Device);
    EXPECT_EQ(got.FailedAt, 2u);
    EXPECT_EQ(got.Reason, want.Reason);
    EXPECT_EQ(got.ReportStem, want.ReportStem);
    ASSERT_EQ(got.Steps.size(), want.Steps.size());
    for (size_t i = 0; i < want.Steps.size(); ++i) {
      EXPECT_EQ(got.Steps[i].Mode, want.Steps[i].Mode);
      EXPECT_EQ(got.Steps[i].First, want.Steps[i].First);
      EXPECT_EQ(got.Steps[i].Last, want.Steps[i].Last);
      EXPECT_EQ(got.Steps[i].State, want.Steps[i].State);
      EXPECT_EQ(got.Steps[i].Reason, want.Steps[i].Reason);
      EXPECT_EQ(got.Steps[i].INP, want.Steps[i].INP);
      EXPECT_EQ(got.Steps[i].Run.Performance, want.Steps[i].Run.Performance);
      EXPECT_EQ(got.Steps[i].Run.FailingChecks, want.Steps[i].Run.FailingChecks);
      EXPECT_EQ(got.Steps[i].Run.Device, want.Device);
    }
  }
}

TEST(Journal, AFlowFileThatCannotBeUsedIsNamedAndItsFlowCountsAsNotDone) {
  ScratchDir dir;
  RunHeader h = Header();
  auto rec = audit::ParseRecording(
      R"({"steps": [{"type": "navigate", "url": "https://example.org/"}]})", "f.json");
  ASSERT_TRUE(rec.has_value());
  h.Flows = {*rec};
  ASSERT_TRUE(WriteHeader(dir.Path(), h).has_value());
  // A flow the header does not hold, and one written half (a crash of an earlier version).
  ASSERT_TRUE(WriteFlow(dir.Path(), 3, measuredFlow(*rec)).has_value());
  dir.Write("journal/flows/1.json", "{\"format\": 1, \"posi");
  auto loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->Flows.empty());
  EXPECT_EQ(loaded->Unreadable.size(), 2u);

  // A step said to be measured whose measurement is not there is not taken as measured.
  audit::FlowResult flow = measuredFlow(*rec);
  flow.Runs.resize(1);
  flow.Runs[0].Steps[0].Run.Audited = false;
  ASSERT_TRUE(WriteFlow(dir.Path(), 0, flow).has_value());
  loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->Flows.size(), 1u);
  EXPECT_EQ(loaded->Flows.at(0).Runs[0].Steps[0].State, audit::FlowStepState::Failed);

  // A recording changed by hand in the header is no run of these flows any more.
  auto text = platform::ReadFile(dir.Path() + "/journal/run.json");
  ASSERT_TRUE(text.has_value());
  auto doc = nlohmann::json::parse(*text);
  doc["flows"][0]["recording"] = "{}";
  dir.Write("journal/run.json", doc.dump());
  auto refused = Load(dir.Path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().Message.find("flow 1 cannot be read"), std::string::npos)
      << refused.error().Message;
}

TEST(RunJournal, HandsFinishedPagesOverOnceAndRecordsByPositionInTheWholeList) {
  ScratchDir dir;
  ASSERT_TRUE(WriteHeader(dir.Path(), Header()));
  // A shard whose slice starts at position 1 of the whole list.
  RunJournal journal(dir.Path(), 1, {{0, Page("https://example.org/a", 0.3)}}, std::nullopt);
  EXPECT_EQ(journal.FinishedCount(), 1u);
  ASSERT_TRUE(journal.TakeFinished(0).has_value());
  EXPECT_FALSE(journal.TakeFinished(0).has_value());
  EXPECT_FALSE(journal.TakeFinished(1).has_value());
  journal.RecordPage(1, Page("https://example.org/b", 0.7));
  auto loaded = Load(dir.Path());
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->Pages.count(2), 1u) << "recorded at its place in the whole list";
  EXPECT_EQ(loaded->Pages.at(2).Lighthouse.Performance, audit::Score(0.7));
}

TEST(RunJournal, AFailedWriteWarnsOnceAndTheRunGoesOn) {
  ScratchDir dir;
  dir.Write("journal", "a file where the folder should be");
  RunJournal journal(dir.Path(), 0, {}, std::nullopt);
  console::Capture capture;
  journal.RecordPage(0, Page("https://example.org/", 1));
  journal.RecordPage(1, Page("https://example.org/a", 1));
  journal.RecordSite({});
  const std::string out = capture.Text();
  EXPECT_EQ(kwa::testing::CountOf(out, "[WARN]"), 1u) << out;
  EXPECT_NE(out.find("cannot be resumed"), std::string::npos) << out;
}

}  // namespace
}  // namespace kwa::journal
