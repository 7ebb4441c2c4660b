#include "pipeline/background.h"

#include <exception>
#include <system_error>

namespace kwa::pipeline {
namespace {

/// Hands a failure's text to its handler. Nothing may escape a task's thread: an exception
/// there would end the whole program.
void report(const std::function<void(const std::string&)>& onFailure, const std::string& what) {
  try {
    onFailure(what);
  } catch (...) {
  }
}

}  // namespace

BackgroundTasks::~BackgroundTasks() {
  Wait();
  threads_.clear();
}

void BackgroundTasks::Lower() {
  running_.fetch_sub(1);
  running_.notify_all();
}

void BackgroundTasks::Start(std::function<void()> body,
                            std::function<void(const std::string&)> onFailure) {
  // Raised here, before the thread exists, so a Wait that comes first cannot miss the task.
  running_.fetch_add(1);
  try {
    threads_.reserve(threads_.size() + 1);
    threads_.emplace_back([this, body = std::move(body), onFailure] {
      struct Lowering {
        BackgroundTasks* Tasks;
        ~Lowering() { Tasks->Lower(); }
      } lower{this};
      try {
        body();
      } catch (const std::exception& e) {
        report(onFailure, e.what());
      } catch (...) {
        report(onFailure, "unknown failure");
      }
    });
  } catch (const std::exception& e) {
    // No thread: nothing will ever lower the counter for this task but us.
    Lower();
    report(onFailure, std::string("could not start background task: ") + e.what());
  }
}

void BackgroundTasks::Wait() {
  for (int n = running_.load(); n != 0; n = running_.load()) running_.wait(n);
}

}  // namespace kwa::pipeline
