#include "report/left_out_json.h"

namespace kwa::report {

nlohmann::json LeftOutJson(const discovery::LeftOut& leftOut) {
  nlohmann::json reasons = nlohmann::json::object();
  for (size_t i = 0; i < discovery::kLeftOutReasons; ++i) {
    const auto reason = static_cast<discovery::LeftOutReason>(i);
    reasons[std::string(discovery::LeftOutText(reason))] = leftOut.Count(reason);
  }
  return {{"total", leftOut.Total()}, {"reasons", std::move(reasons)}};
}

}  // namespace kwa::report
