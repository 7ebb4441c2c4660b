#pragma once
/// The user flows of one site (--flow): which flows are the site's, and the pass that replays
/// them after the site's pages, journaled flow by flow like the pages.

#include <chrono>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/flow.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::pipeline {

/// The flows of `all` whose first navigation is on the site `domain` names (a site's Domain:
/// its host with any port, without "www."), in the order given.
std::vector<audit::FlowRecording> FlowsOfSite(std::span<const audit::FlowRecording> all,
                                              std::string_view domain);

/// Refuses, naming the file, a flow whose first navigation is on none of the `sites` (their
/// addresses as given): it would never run, and a run that silently left it out would look
/// as if the journey had been measured.
Status CheckFlowSites(std::span<const audit::FlowRecording> flows,
                      std::span<const std::string> sites);

/// The site's `flows` as the reports show them: each finished one (`finished`, keyed by
/// position in `flows`) as it is, each other one with its recording and no replay, so that a
/// flow an interrupt (or a shard that stopped) left out reads as not run, never as absent.
std::vector<audit::FlowResult> FlowsForReports(const std::vector<audit::FlowRecording>& flows,
                                               std::map<size_t, audit::FlowResult> finished);

/// Replays the site's `flows` after its pages, in order, with `pause` before each (the pause
/// between two measurements; the site's last page was measured just before). A flow of
/// `finished` (keyed by position in `flows`, from the journal) is taken as it is. Each flow
/// replayed now on every device is written to the journal of cfg.ReportDir; an interrupt drops
/// the flow under way and ends the pass. The session in cfg.Session goes with a flow on its
/// hosts, as with a page. Returns every flow as FlowsForReports gives it.
std::vector<audit::FlowResult> RunFlowPass(const config::Config& cfg,
                                           const std::vector<audit::FlowRecording>& flows,
                                           std::map<size_t, audit::FlowResult> finished,
                                           std::chrono::milliseconds pause);

}  // namespace kwa::pipeline
