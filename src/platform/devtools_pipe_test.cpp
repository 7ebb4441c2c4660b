#include "platform/devtools_pipe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test_support.h"

namespace kwa::platform {
namespace {

using namespace std::chrono_literals;
using kwa::testing::ScratchDir;

/// A peer on descriptors 3 and 4 that answers by method name: "Echo.params" with its whole
/// request, "Bad.call" with a protocol error, "Emit.first" with an event before its answer,
/// "Quit" by ending, and "Silent" not at all.
const char* kPeer =
    "#!/bin/bash\n"
    "while IFS= read -r -d '' msg <&3; do\n"
    "  id=${msg#*\\\"id\\\":}; id=${id%%[,\\}]*}\n"
    "  method=${msg#*\\\"method\\\":\\\"}; method=${method%%\\\"*}\n"
    "  case $method in\n"
    "    Echo.params) printf '{\"id\":%s,\"result\":{\"got\":%s}}\\0' \"$id\" \"$msg\" >&4;;\n"
    "    Bad.call) printf '{\"id\":%s,\"error\":{\"code\":-32000,\"message\":\"No target\"}}\\0' "
    "\"$id\" >&4;;\n"
    "    Emit.first) printf '{\"method\":\"Page.other\",\"params\":{}}\\0' >&4\n"
    "      printf '{\"method\":\"Page.loaded\",\"sessionId\":\"S\",\"params\":{\"n\":7}}\\0' >&4\n"
    "      printf '{\"id\":%s,\"result\":{}}\\0' \"$id\" >&4;;\n"
    "    Quit) exit 0;;\n"
    "    Silent) ;;\n"
    "  esac\n"
    "done\n";

class DevToolsPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pipe = DevToolsPipe::Open();
    ASSERT_TRUE(pipe.has_value());
    pipe_.emplace(std::move(*pipe));
    RunOptions opts;
    opts.PassFDs = pipe_->ChildFds();
    auto child = Start(scratch_.Write("peer", kPeer, true), {}, opts);
    pipe_->CloseChildEnd();
    ASSERT_TRUE(child.has_value()) << child.error().Message;
    peer_ = std::move(*child);
  }
  static DevToolsPipe::Clock::time_point Soon() { return DevToolsPipe::Clock::now() + 10s; }

  ScratchDir scratch_;
  std::optional<DevToolsPipe> pipe_;
  Child peer_;
};

TEST_F(DevToolsPipeTest, AnswersComeBackToTheirCallWithTheSessionAndParamsSent) {
  auto r = pipe_->Call("Echo.params", {{"url", "file:///a b\"c"}}, "S1", Soon());
  ASSERT_TRUE(r.has_value()) << r.error().Message;
  const auto& got = (*r)["got"];
  EXPECT_EQ(got["method"], "Echo.params");
  EXPECT_EQ(got["sessionId"], "S1");
  EXPECT_EQ(got["params"]["url"], "file:///a b\"c");
  // Each call has an id of its own, and the next answer is matched to the next call.
  auto again = pipe_->Call("Echo.params", nlohmann::json::object(), "", Soon());
  ASSERT_TRUE(again.has_value());
  EXPECT_NE((*again)["got"]["id"], got["id"]);
  EXPECT_FALSE((*again)["got"].contains("sessionId"));
  // An answer far larger than one read (as a printed document is) comes back whole.
  const std::string big(300'000, 'x');
  auto large = pipe_->Call("Echo.params", {{"data", big}}, "", Soon());
  ASSERT_TRUE(large.has_value()) << large.error().Message;
  EXPECT_EQ((*large)["got"]["params"]["data"], big);
}

TEST_F(DevToolsPipeTest, AProtocolErrorIsAFailureWithItsMessage) {
  auto r = pipe_->Call("Bad.call", nlohmann::json::object(), "", Soon());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message, "Bad.call failed: No target");
}

TEST_F(DevToolsPipeTest, EventsBeforeAnAnswerAreKeptForTheirWait) {
  ASSERT_TRUE(pipe_->Call("Emit.first", nlohmann::json::object(), "", Soon()).has_value());
  auto e = pipe_->WaitForEvent("Page.loaded", "S", Soon());
  ASSERT_TRUE(e.has_value()) << e.error().Message;
  EXPECT_EQ((*e)["n"], 7);
  // Another session's event of that name is not the one waited for.
  ASSERT_TRUE(pipe_->Call("Emit.first", nlohmann::json::object(), "", Soon()).has_value());
  auto other = pipe_->WaitForEvent("Page.loaded", "T", DevToolsPipe::Clock::now() + 300ms);
  EXPECT_FALSE(other.has_value());
}

TEST_F(DevToolsPipeTest, APeerThatEndsOrNeverAnswersFailsTheCallInsteadOfHangingIt) {
  auto silent =
      pipe_->Call("Silent", nlohmann::json::object(), "", DevToolsPipe::Clock::now() + 300ms);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().Message, "no answer from the browser in time");

  const auto start = DevToolsPipe::Clock::now();
  auto quit = pipe_->Call("Quit", nlohmann::json::object(), "", Soon());
  ASSERT_FALSE(quit.has_value());
  EXPECT_EQ(quit.error().Message, "the browser closed its end");
  EXPECT_LT(DevToolsPipe::Clock::now() - start, 5s);
  // Writing to the ended peer is an error, not SIGPIPE for the whole program.
  auto after = pipe_->Call("Echo.params", nlohmann::json::object(), "", Soon());
  EXPECT_FALSE(after.has_value());
}

TEST_F(DevToolsPipeTest, AValueThatIsNotUtf8FailsTheCallInsteadOfThrowing) {
  auto r = pipe_->Call("Echo.params", {{"url", "file:///r/caf\xe9.html"}}, "", Soon());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message.starts_with("Echo.params could not be sent or read: "))
      << r.error().Message;
  // The pipe is still in step: the next call gets its own answer.
  auto next = pipe_->Call("Echo.params", {{"url", "file:///r/caf%E9.html"}}, "", Soon());
  ASSERT_TRUE(next.has_value()) << next.error().Message;
  EXPECT_EQ((*next)["got"]["params"]["url"], "file:///r/caf%E9.html");
}

TEST(TakeMessage, SplitsAtEachNulAndRefusesWhatIsNoObject) {
  std::string buffer = std::string("{\"id\":1}\0[1]\0{\"a\":", 18);
  auto first = TakeMessage(buffer);
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ((**first)["id"], 1);
  auto second = TakeMessage(buffer);
  ASSERT_TRUE(second);
  ASSERT_FALSE(second->has_value());
  EXPECT_EQ(second->error().Message, "unreadable message from the browser");
  EXPECT_FALSE(TakeMessage(buffer)) << "half a message waits for the rest";
  buffer += std::string("2}\0", 3);
  auto third = TakeMessage(buffer, 3);
  ASSERT_TRUE(third && third->has_value());
  EXPECT_EQ((**third)["a"], 2);
  EXPECT_TRUE(buffer.empty());
  // Nested past the bound: refused unread, and the pipe goes on with the next message.
  buffer = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  buffer += std::string("\0{}\0", 4);
  auto deep = TakeMessage(buffer);
  ASSERT_TRUE(deep);
  EXPECT_FALSE(deep->has_value());
  auto after = TakeMessage(buffer);
  ASSERT_TRUE(after && after->has_value());
}

}  // namespace
}  // namespace kwa::platform
