#include "pipeline/progress.h"

#include <cstdio>

namespace kwa::pipeline {

std::string ShortDuration(std::chrono::seconds d) {
  const long long s = d.count() < 0 ? 0 : d.count();
  char buf[48];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%llds", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%lldm %02llds", s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lldh %02lldm", s / 3600, s / 60 % 60);
  }
  return buf;
}

Progress::Progress(size_t total, size_t toAudit, Clock::time_point start)
    : total_(total), toAudit_(toAudit), start_(start), lastDone_(start) {}

void Progress::PageDone(Clock::time_point now) {
  ++done_;
  lastDone_ = now;
}

std::string Progress::Line(size_t position, const std::string& url, Clock::time_point now) const {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  std::string line = "  [" + std::to_string(position + 1) + "/" + std::to_string(total_) +
                     "] \033[1m" + url + "\033[0m \033[2m· " +
                     ShortDuration(duration_cast<seconds>(now - start_)) + " elapsed, ";
  if (done_ == 0) {
    line += "estimating time left";
  } else {
    // The mean over the pages finished so far, times the pages still to do (this one too).
    const auto mean = (lastDone_ - start_) / done_;
    const size_t left = toAudit_ > done_ ? toAudit_ - done_ : 0;
    line += "about " + ShortDuration(duration_cast<seconds>(mean * left)) + " left";
  }
  return line + "\033[0m";
}

}  // namespace kwa::pipeline
