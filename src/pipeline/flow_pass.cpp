#include "pipeline/flow_pass.h"

#include "audit/flow_runner.h"
#include "discovery/url.h"
#include "journal/journal.h"
#include "pipeline/session_scope.h"
#include "pipeline/site.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace kwa::pipeline {

namespace {

/// A host as a site's Domain holds it: lower case, without "www.".
std::string siteHost(std::string_view host) {
  std::string h = platform::AsciiLower(host);
  return h.starts_with("www.") ? h.substr(4) : h;
}

std::string flowHost(const audit::FlowRecording& flow) {
  return siteHost(discovery::HostOf(flow.FirstURL).value_or(""));
}

/// What the console says of a flow once replayed on one device: the steps measured, or where
/// and why the replay ended.
std::string outcomeLine(const audit::FlowResult& flow, const audit::FlowRun& run,
                        bool severalDevices) {
  const std::string device =
      severalDevices ? std::string(config::DeviceName(run.Device)) + ": " : "";
  if (run.Complete()) {
    return "  ✔ " + device + std::to_string(run.Steps.size()) + " step(s) measured";
  }
  const std::string why = run.Reason.empty() ? "not measured" : run.Reason;
  if (run.FailedAt > 0 && run.FailedAt <= flow.Recording.Steps.size()) {
    return "  ✖ " + device + "step " + std::to_string(run.FailedAt) + " (" +
           flow.Recording.Steps[run.FailedAt - 1].Type + ") failed: " + why;
  }
  return "  ✖ " + device + why;
}

}  // namespace

std::vector<audit::FlowRecording> FlowsOfSite(std::span<const audit::FlowRecording> all,
                                              std::string_view domain) {
  std::vector<audit::FlowRecording> out;
  const std::string site = siteHost(domain);
  for (const auto& flow : all) {
    if (!site.empty() && flowHost(flow) == site) out.push_back(flow);
  }
  return out;
}

Status CheckFlowSites(std::span<const audit::FlowRecording> flows,
                      std::span<const std::string> sites) {
  std::vector<std::string> domains;
  for (const auto& s : sites) {
    if (auto address = ParseSiteAddress(s)) domains.push_back(siteHost(address->Domain));
  }
  for (const auto& flow : flows) {
    const std::string host = flowHost(flow);
    if (std::find(domains.begin(), domains.end(), host) != domains.end()) continue;
    return Fail("flow " + flow.Path + ": its first navigation (" + flow.FirstURL +
                ") is on none of the sites given: a flow runs with the site of its host");
  }
  return {};
}

std::vector<audit::FlowResult> FlowsForReports(const std::vector<audit::FlowRecording>& flows,
                                               std::map<size_t, audit::FlowResult> finished) {
  std::vector<audit::FlowResult> out;
  for (size_t i = 0; i < flows.size(); ++i) {
    if (auto done = finished.find(i); done != finished.end()) {
      out.push_back(std::move(done->second));
    } else {
      out.push_back(audit::FlowResult{.Recording = flows[i], .Stem = "", .Runs = {}});
    }
  }
  return out;
}

std::vector<audit::FlowResult> RunFlowPass(const config::Config& cfg,
                                           const std::vector<audit::FlowRecording>& flows,
                                           std::map<size_t, audit::FlowResult> finished,
                                           std::chrono::milliseconds pause) {
  if (flows.empty()) return {};
  // A finished flow keeps its files: no flow replayed now may take their names.
  audit::StemSet stems;
  for (const auto& [position, flow] : finished) stems.insert(flow.Stem);
  const bool several = config::DevicesOf(cfg).size() > 1;
  bool warned = false;
  for (size_t i = 0; i < flows.size(); ++i) {
    if (finished.contains(i)) continue;
    if (platform::Interrupted() || platform::WaitForInterrupt(pause)) break;
    const audit::FlowRecording& recording = flows[i];
    console::Line("Flow " + std::to_string(i + 1) + "/" + std::to_string(flows.size()) + ": " +
                  recording.Title + " (" + recording.Name + ")");
    // The session goes only where a page at the flow's first address would take it.
    config::Config flowCfg = cfg;
    if (!PagesWithoutSession(cfg.Session, {recording.FirstURL}).empty()) flowCfg.Session = {};
    audit::FlowResult result =
        audit::RunFlow(recording, audit::FlowStem(recording, stems), flowCfg, pause);
    // An interrupt anywhere in a flow drops it: it is replayed whole when the run resumes.
    if (platform::Interrupted()) break;
    for (const auto& run : result.Runs) console::Line(outcomeLine(result, run, several));
    if (auto written = journal::WriteFlow(cfg.ReportDir, i, result); !written && !warned) {
      console::Warn("Could not write the flow to the journal (a resumed run replays it again): " +
                    written.error().Message);
      warned = true;
    }
    finished.emplace(i, std::move(result));
  }
  return FlowsForReports(flows, std::move(finished));
}

}  // namespace kwa::pipeline
