#include "journal/flow_json.h"

#include "audit/json_fields.h"
#include "journal/record_json.h"

namespace kwa::journal {

namespace {

size_t sizeMember(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_unsigned() ? it->get<size_t>() : 0;
}

std::string textMember(const Json& o, const char* key) {
  return audit::json::Text(o, key);
}

}  // namespace

Json FlowRunsToJson(const audit::FlowResult& flow) {
  Json runs = Json::array();
  for (const audit::FlowRun& run : flow.Runs) {
    Json steps = Json::array();
    for (const audit::FlowStep& step : run.Steps) {
      steps.push_back({{"mode", audit::FlowModeName(step.Mode)},
                       {"first", step.First},
                       {"last", step.Last},
                       {"state", audit::FlowStepStateName(step.State)},
                       {"reason", step.Reason},
                       {"inp", step.INP.Value ? Json(*step.INP.Value) : Json()},
                       {"inp_shown", step.INP.Shown ? Json(*step.INP.Shown) : Json()},
                       {"run", LighthouseRunToJson(step.Run)}});
    }
    runs.push_back({{"device", config::DeviceName(run.Device)},
                    {"failed_at", run.FailedAt},
                    {"reason", run.Reason},
                    {"report_stem", run.ReportStem},
                    {"steps", std::move(steps)}});
  }
  return {{"stem", flow.Stem}, {"runs", std::move(runs)}};
}

Status FlowRunsFromJson(const Json& value, audit::FlowResult& flow) {
  if (!value.is_object()) return Fail("a flow record is not a JSON object");
  flow.Stem = textMember(value, "stem");
  flow.Runs.clear();
  const Json* runs = audit::json::Member(value, "runs");
  if (runs == nullptr || !runs->is_array()) return {};
  for (const Json& r : *runs) {
    if (!r.is_object()) continue;
    // A replay that names no device cannot be placed; it is left out, and the flow counts as
    // not run on that device.
    auto device = config::DeviceNamed(textMember(r, "device"));
    if (!device) continue;
    audit::FlowRun run;
    run.Device = *device;
    run.FailedAt = sizeMember(r, "failed_at");
    run.Reason = textMember(r, "reason");
    run.ReportStem = textMember(r, "report_stem");
    if (const Json* steps = audit::json::Member(r, "steps"); steps && steps->is_array()) {
      for (const Json& s : *steps) {
        if (!s.is_object()) continue;
        audit::FlowStep step;
        step.Mode =
            audit::FlowModeNamed(textMember(s, "mode")).value_or(audit::FlowMode::Navigation);
        step.First = sizeMember(s, "first");
        step.Last = sizeMember(s, "last");
        step.State = audit::FlowStepStateNamed(textMember(s, "state"));
        step.Reason = textMember(s, "reason");
        step.INP.Value = audit::json::Number(audit::json::Member(s, "inp"));
        if (auto shown = textMember(s, "inp_shown"); !shown.empty()) step.INP.Shown = shown;
        if (const Json* lh = audit::json::Member(s, "run")) {
          step.Run = LighthouseRunFromJson(*lh, *device);
        }
        step.Run.Device = *device;  // every step of a replay is on the replay's device
        // A step whose run was not read back whole is not known to be measured.
        if (step.State == audit::FlowStepState::Measured && !step.Run.Audited) {
          step.State = audit::FlowStepState::Failed;
          step.Reason = "its measurement could not be read back from the journal";
        }
        run.Steps.push_back(std::move(step));
      }
    }
    flow.Runs.push_back(std::move(run));
  }
  return {};
}

}  // namespace kwa::journal
