#pragma once
/// Replays a recorded user flow in Debian's Chromium under Lighthouse's user-flow mode. The
/// replay is a small Node script of ours compiled into the program: it replays the recording
/// with the recorder format's own replay library and a runner extension that starts and ends
/// Lighthouse's measurements where PlanFlow put them.

#include <chrono>
#include <string>

#include "audit/flow.h"
#include "audit/lighthouse.h"
#include "config/config.h"
#include "platform/error.h"

namespace kwa::audit {

/// The stem of a flow's files within its site's folder: "flow_" and the recording's file name
/// without ".json", made unique among `stems` as a page's is.
std::string FlowStem(const FlowRecording& recording, StemSet& stems);

/// Whether flows can be replayed on this machine: node and npm on PATH and Lighthouse, the
/// replay library and puppeteer-core among the global Node modules; else what is missing.
Status FlowRunnerReady();

/// Replays `recording` on each device of the run (config::DevicesOf(cfg)), in order, with
/// `devicePause` between two devices (cut short by an interrupt, which ends the flow: a device
/// not reached has no run). A session in cfg.Session is put into the browser as for a page's
/// measurement. Writes Lighthouse's flow report (HTML and JSON) and each measured step's
/// report (HTML) into cfg.ReportDir, named from `stem` (with the device as well when the run
/// measures two). Never fails: a step that fails ends its replay, is Failed with the reason
/// and the steps after it are NotRun.
FlowResult RunFlow(const FlowRecording& recording, const std::string& stem,
                   const config::Config& cfg, std::chrono::milliseconds devicePause);

}  // namespace kwa::audit
