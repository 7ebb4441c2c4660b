#include "pipeline/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace kwa::pipeline {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundTasks, WaitReturnsAtOnceWithoutTasksAndOnlyAfterTheSlowestOtherwise) {
  BackgroundTasks none;
  none.Wait();
  EXPECT_EQ(none.Running(), 0);

  BackgroundTasks tasks;
  std::atomic<int> done{0};
  std::string fast, slow;
  auto noFailure = [](const std::string& what) { ADD_FAILURE() << what; };
  tasks.Start(
      [&] {
        std::this_thread::sleep_for(300ms);
        slow = "slow";
        ++done;
      },
      noFailure);
  tasks.Start(
      [&] {
        fast = "fast";
        ++done;
      },
      noFailure);
  tasks.Wait();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(tasks.Running(), 0);
  // Written on the tasks' threads, read here after the wait without a lock.
  EXPECT_EQ(slow, "slow");
  EXPECT_EQ(fast, "fast");
}

TEST(BackgroundTasks, AThrowingTaskStillLowersTheCounterAndReportsWhy) {
  std::string first, second;
  BackgroundTasks tasks;
  tasks.Start([] { throw std::runtime_error("scanner crashed"); },
              [&](const std::string& what) { first = what; });
  tasks.Start([] { throw 42; }, [&](const std::string& what) { second = what; });
  tasks.Wait();
  EXPECT_EQ(tasks.Running(), 0);
  EXPECT_EQ(first, "scanner crashed");
  EXPECT_EQ(second, "unknown failure");

  // A failure handler that throws itself must not take the program down.
  BackgroundTasks rough;
  rough.Start([] { throw std::runtime_error("a"); },
              [](const std::string&) { throw std::runtime_error("b"); });
  rough.Wait();
  EXPECT_EQ(rough.Running(), 0);
}

TEST(BackgroundTasks, NoTaskOutlivesItsOwner) {
  std::atomic<bool> finished{false};
  {
    BackgroundTasks tasks;
    tasks.Start(
        [&] {
          std::this_thread::sleep_for(200ms);
          finished = true;
        },
        [](const std::string&) {});
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace kwa::pipeline
