#pragma once
/// A browser's remote debugging protocol over a descriptor pair instead of a network port: the
/// browser reads our requests from its descriptor 3 and writes its answers and events to its
/// descriptor 4, each message one JSON text ended by a NUL byte. Nothing listens on a port,
/// so no other local program can reach the browser.
///
/// Both of its descriptors are one end of a socket pair, not pipes: a write to a browser that
/// has ended then fails with an error instead of raising SIGPIPE in the whole program.

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace kwa::platform {

/// The framing of the pipe: messages are JSON texts each ended by a NUL byte. Takes the first
/// whole message off the front of `buffer` (only bytes from `searchFrom` on are searched for
/// its end: those before were searched already): nothing when no message is whole yet; a
/// failure for one that is not a JSON object or nests deeper than kMaxJsonDepth.
std::optional<Result<nlohmann::json>> TakeMessage(std::string& buffer, size_t searchFrom = 0);

class DevToolsPipe {
 public:
  using Clock = std::chrono::steady_clock;

  /// A connected pair; the browser's end goes to it through ChildFds() when it is started.
  static Result<DevToolsPipe> Open();

  DevToolsPipe(DevToolsPipe&& other) noexcept;
  DevToolsPipe& operator=(DevToolsPipe&& other) noexcept;
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;
  ~DevToolsPipe();

  /// The browser's end as its descriptors 3 and 4, for RunOptions::PassFDs.
  std::vector<PassedFd> ChildFds() const;
  /// Closes our copy of the browser's end once it is started, so that its end is seen.
  void CloseChildEnd();

  /// Sends `method` with `params` (to the attached target `session`, or to the browser when
  /// empty) and waits until `deadline` for its answer: the "result" object, or the protocol's
  /// error message as a failure. Events arriving meanwhile are kept for WaitForEvent.
  /// Never throws: a request that cannot be written (a text that is not UTF-8) fails.
  Result<nlohmann::json> Call(const std::string& method, nlohmann::json params,
                              const std::string& session, Clock::time_point deadline) noexcept;

  /// Waits until `deadline` for the event `method` of `session`, returning its "params".
  /// Events of other kinds that arrive before it are dropped.
  Result<nlohmann::json> WaitForEvent(const std::string& method, const std::string& session,
                                      Clock::time_point deadline);

 private:
  DevToolsPipe(int ours, int theirs) : ours_(ours), theirs_(theirs) {}
  Status Send(const std::string& text, Clock::time_point deadline);
  Result<nlohmann::json> callOrThrow(const std::string& method, nlohmann::json params,
                                     const std::string& session, Clock::time_point deadline);
  /// The next whole message, read until `deadline`; fails at once ("interrupted") when the
  /// first SIGINT or SIGTERM comes during the wait (not when it came before it began).
  Result<nlohmann::json> receive(Clock::time_point deadline);

  int ours_ = -1;
  int theirs_ = -1;
  int64_t nextID_ = 1;
  std::string buffer_;                 ///< bytes read past the last whole message
  std::deque<nlohmann::json> events_;  ///< events read while waiting for an answer
};

}  // namespace kwa::platform
