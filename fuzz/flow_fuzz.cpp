/// A user flow's outside texts: any bytes as a recording (read at start from a file the user
/// names), as the replay script's output and as Lighthouse's flow report (read after each
/// replay), and as a flow file of the journal (read on resume and merge).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audit/flow_recording.h"
#include "audit/flow_runner_detail.h"
#include "journal/flow_json.h"
#include "journal/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kwa::audit::ParseRecording(text, "fuzz.json");

  static const kwa::audit::FlowRecording recording = [] {
    kwa::audit::FlowRecording r;
    r.Steps = {{"setViewport", "", false},
               {"navigate", "http://127.0.0.1:1/", true},
               {"click", "", false},
               {"change", "", false},
               {"click", "", true}};
    r.FirstURL = "http://127.0.0.1:1/";
    return r;
  }();
  kwa::audit::FlowRun run;
  run.Steps = kwa::audit::PlanFlow(recording.Steps);
  (void)kwa::audit::detail::ReadFlowOutcome(text, text, recording, run);

  if (auto doc = kwa::journal::ParseObject(text)) {
    kwa::audit::FlowResult flow;
    flow.Recording = recording;
    if (kwa::journal::FlowRunsFromJson(*doc, flow)) {
      // What was read must write again: a merge writes every flow it reads.
      (void)kwa::journal::Dump(kwa::journal::FlowRunsToJson(flow));
    }
  }
  return 0;
}
