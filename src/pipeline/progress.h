#pragma once
/// The page loop's progress line: position, address, time so far and an estimate of the time
/// left from the mean time of the pages audited so far in this run.

#include <chrono>
#include <cstddef>
#include <string>

namespace kwa::pipeline {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  /// `total` pages in the list, of which `toAudit` are audited in this run (a resumed run
  /// skips the finished ones, which must not count toward the mean).
  Progress(size_t total, size_t toAudit, Clock::time_point start);

  /// "  [3/10] https://… · 1m 04s elapsed, about 2m 30s left" for the page at 0-based
  /// `position`; "estimating" until one page is done.
  std::string Line(size_t position, const std::string& url, Clock::time_point now) const;
  /// One audited page ended (its pause included, as the next page waits for it too).
  void PageDone(Clock::time_point now);

 private:
  size_t total_;
  size_t toAudit_;
  size_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDone_;
};

/// "42s", "3m 05s", "2h 07m": a duration as the progress line shows it.
std::string ShortDuration(std::chrono::seconds d);

}  // namespace kwa::pipeline
