#include "audit/observatory.h"

#include <thread>

#include "audit/json_fields.h"
#include "audit/observatory_detail.h"
#include "platform/http.h"

namespace kwa::audit {
namespace {

using Clock = std::chrono::steady_clock;

/// The service scores from 0 up, past 100 with bonus points but never near this; a number
/// beyond it is no score (1e300 would print as a row of digits cut off mid-number).
constexpr double kMaxObservatoryScore = 1000;

ObservatoryResult failed(std::string error) {
  return {kNA, kNA, std::move(error)};
}

}  // namespace

namespace detail {

ObservatoryResult Finished(const json::Json& answer) {
  ObservatoryResult r;
  r.Grade = json::Text(answer, "grade");
  auto score = json::Number(json::Path(answer, {"score"}));
  r.Score = score && *score >= 0 && *score <= kMaxObservatoryScore ? FormatWhole(*score) : kNA;
  return r;
}

ObservatoryResult FromScan(const json::Json& answer) {
  std::string error = json::Text(answer, "error");
  if (error.empty()) return Finished(answer);
  std::string message = json::Text(answer, "message");
  if (!message.empty()) error += ": " + message;
  return failed(error);
}

}  // namespace detail

namespace {

/// The older exchange: start an analysis, then poll the same address until it has finished or
/// the window has passed. The deadline is tested only before each poll.
ObservatoryResult analyzeAndPoll(const platform::HttpClient& client, const std::string& url,
                                 const ObservatoryTiming& timing) {
  auto start = client.Post(url, "hidden=true", "application/x-www-form-urlencoded");
  if (!start) return failed(start.error().Message);

  const auto deadline = Clock::now() + timing.Window;
  while (Clock::now() < deadline) {
    auto poll = client.Get(url);
    if (!poll) return failed(poll.error().Message);
    auto answer = json::Parse(poll->Body);
    // An error page will not turn into a result by waiting for it.
    if (!answer || !answer->is_object()) break;
    const json::Json* state = json::Path(*answer, {"state"});
    if (state != nullptr && state->is_string() && *state == "FINISHED") {
      return detail::Finished(*answer);
    }
    std::this_thread::sleep_for(timing.Pause);
  }
  return failed("timeout waiting for Observatory result");
}

}  // namespace

ObservatoryResult RunObservatory(const std::string& domain, const config::Config& cfg,
                                 const ObservatoryTiming& timing) {
  platform::HttpOptions options;
  options.Timeout = timing.RequestTimeout;
  platform::HttpClient client(options);

  std::string base = cfg.ObservatoryURL;
  while (!base.empty() && base.back() == '/') base.pop_back();

  // The domain goes into the query as it is (a port included), without percent-encoding.
  auto scan = client.Post(base + "/api/v2/scan?host=" + domain, "", "");
  if (!scan) return failed(scan.error().Message);
  if (scan->Status != 404) {
    if (auto answer = json::Parse(scan->Body); answer && answer->is_object()) {
      return detail::FromScan(*answer);
    }
  }
  // No v2 here (a 404, or an answer that is no JSON object): a service of the older kind.
  return analyzeAndPoll(client, base + "/api/v1/analyze?host=" + domain, timing);
}

std::string ObservatoryReportURL(const std::string& domain) {
  return "https://developer.mozilla.org/en-US/observatory/analyze?host=" + domain;
}

}  // namespace kwa::audit
