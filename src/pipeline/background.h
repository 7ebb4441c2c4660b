#pragma once
/// The background tasks of one site (the ZAP scan and the SiteOne crawl) and the counter the
/// roll-up waits on.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kwa::pipeline {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  /// Waits for every task: no task may outlive the site whose results it writes.
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  /// Raises the counter, then runs `body` on a thread of its own; the counter is lowered on
  /// every way out of it. When `body` throws, or no thread can be started, `onFailure` gets
  /// the reason (on the task's thread, or at once on ours) so the task's result can say so.
  void Start(std::function<void()> body, std::function<void(const std::string&)> onFailure);

  /// Blocks until the counter is back at zero; at once when nothing was started. What the
  /// tasks wrote is visible to the caller afterwards.
  void Wait();

  /// Tasks started and not yet ended.
  int Running() const { return running_.load(); }

 private:
  void Lower();

  std::atomic<int> running_{0};
  std::vector<std::jthread> threads_;
};

}  // namespace kwa::pipeline
