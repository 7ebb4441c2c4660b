#include "platform/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/json_depth.h"

namespace kwa::platform {
namespace {

/// What a single message may grow to before the other side is taken to be broken. A printed
/// document comes back base64-encoded inside one message, so this is generous.
constexpr size_t kMaxMessage = size_t{512} << 20;

/// Milliseconds left until `deadline` for poll, never negative.
int pollTimeout(DevToolsPipe::Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - DevToolsPipe::Clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

/// The text member `key` of a message, or "" when it has none or another kind of value.
std::string Text(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<DevToolsPipe> DevToolsPipe::Open() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return Fail("could not make a socket pair: " + ErrnoText(errno));
  }
  return DevToolsPipe(fds[0], fds[1]);
}

DevToolsPipe::DevToolsPipe(DevToolsPipe&& other) noexcept
    : ours_(std::exchange(other.ours_, -1)),
      theirs_(std::exchange(other.theirs_, -1)),
      nextID_(other.nextID_),
      buffer_(std::move(other.buffer_)),
      events_(std::move(other.events_)) {}

DevToolsPipe& DevToolsPipe::operator=(DevToolsPipe&& other) noexcept {
  if (this != &other) {
    if (ours_ >= 0) ::close(ours_);
    CloseChildEnd();
    ours_ = std::exchange(other.ours_, -1);
    theirs_ = std::exchange(other.theirs_, -1);
    nextID_ = other.nextID_;
    buffer_ = std::move(other.buffer_);
    events_ = std::move(other.events_);
  }
  return *this;
}

DevToolsPipe::~DevToolsPipe() {
  if (ours_ >= 0) ::close(ours_);
  CloseChildEnd();
}

std::vector<PassedFd> DevToolsPipe::ChildFds() const {
  return {{theirs_, 3}, {theirs_, 4}};
}

void DevToolsPipe::CloseChildEnd() {
  if (theirs_ >= 0) ::close(theirs_);
  theirs_ = -1;
}

Status DevToolsPipe::Send(const std::string& text, Clock::time_point deadline) {
  std::string_view data(text.c_str(), text.size() + 1);  // with its closing NUL
  while (!data.empty()) {
    pollfd p{ours_, POLLOUT, 0};
    int ready = ::poll(&p, 1, pollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Fail("timed out sending to the browser");
    ssize_t n = ::send(ours_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail("send to the browser: " + ErrnoText(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<nlohmann::json> DevToolsPipe::receive(Clock::time_point deadline) {
  // A printed document arrives in many reads: only the bytes of each read are searched for
  // the end of the message, not again the whole of what came before.
  size_t searchFrom = 0;
  const int stopFd = Interrupted() ? -1 : InterruptFd();
  for (;;) {
    if (auto message = TakeMessage(buffer_, searchFrom)) return std::move(*message);
    if (buffer_.size() > kMaxMessage) return Fail("oversized message from the browser");
    // The interrupt's descriptor beside the pipe: a stop (Ctrl-C, SIGTERM) that comes during
    // the wait ends it at once instead of at the deadline, as it ends the other outside
    // programs running at that moment. A wait begun after the stop (the report of an
    // interrupted run being printed) runs to its end.
    pollfd p[2] = {{ours_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, pollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Fail("no answer from the browser in time");
    if (p[1].fd >= 0 && (p[1].revents & POLLIN) != 0 && (p[0].revents & POLLIN) == 0) {
      return Fail("interrupted");
    }
    char chunk[65536];
    ssize_t n = ::recv(ours_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail("read from the browser: " + ErrnoText(errno));
    }
    if (n == 0) return Fail("the browser closed its end");
    searchFrom = buffer_.size();
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<Result<nlohmann::json>> TakeMessage(std::string& buffer, size_t searchFrom) {
  const size_t end = buffer.find('\0', std::min(searchFrom, buffer.size()));
  if (end == std::string::npos) return std::nullopt;
  const std::string_view text(buffer.data(), end);
  auto message = JsonNestsDeeperThan(text)
                     ? nlohmann::json(nlohmann::json::value_t::discarded)
                     : nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  buffer.erase(0, end + 1);
  if (!message.is_object()) return Fail("unreadable message from the browser");
  return message;
}

Result<nlohmann::json> DevToolsPipe::Call(const std::string& method, nlohmann::json params,
                                          const std::string& session,
                                          Clock::time_point deadline) noexcept {
  // Nothing thrown leaves a call: a value that cannot be written as JSON (a text that is not
  // UTF-8) or memory running out is a failed call like any other.
  try {
    return callOrThrow(method, std::move(params), session, deadline);
  } catch (const std::exception& e) {
    return Fail(method + " could not be sent or read: " + e.what());
  }
}

Result<nlohmann::json> DevToolsPipe::callOrThrow(const std::string& method, nlohmann::json params,
                                                 const std::string& session,
                                                 Clock::time_point deadline) {
  const int64_t id = nextID_++;
  nlohmann::json request = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) request["sessionId"] = session;
  if (auto sent = Send(request.dump(), deadline); !sent) return std::unexpected(sent.error());
  for (;;) {
    auto message = receive(deadline);
    if (!message) return std::unexpected(message.error());
    auto found = message->find("id");
    if (found == message->end()) {
      events_.push_back(std::move(*message));
      continue;
    }
    // An answer to an earlier call given up on is passed over.
    if (!found->is_number_integer() || found->get<int64_t>() != id) continue;
    if (auto error = message->find("error"); error != message->end()) {
      std::string text = method + " failed";
      if (std::string why = error->is_object() ? Text(*error, "message") : ""; !why.empty()) {
        text += ": " + why;
      }
      return Fail(text);
    }
    auto result = message->find("result");
    if (result == message->end() || !result->is_object()) return nlohmann::json::object();
    return std::move(*result);
  }
}

Result<nlohmann::json> DevToolsPipe::WaitForEvent(const std::string& method,
                                                  const std::string& session,
                                                  Clock::time_point deadline) {
  auto matches = [&](const nlohmann::json& m) {
    return Text(m, "method") == method && Text(m, "sessionId") == session;
  };
  auto params = [](nlohmann::json& m) {
    auto p = m.find("params");
    return p != m.end() ? std::move(*p) : nlohmann::json::object();
  };
  while (!events_.empty()) {
    nlohmann::json m = std::move(events_.front());
    events_.pop_front();
    if (matches(m)) return params(m);
  }
  for (;;) {
    auto message = receive(deadline);
    if (!message) return std::unexpected(message.error());
    if (matches(*message)) return params(*message);
  }
}

}  // namespace kwa::platform
