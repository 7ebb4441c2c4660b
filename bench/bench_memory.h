#pragma once
/// Resident-memory readings for the benchmarks that report memory beside time.

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kwa::bench {

/// A figure of this process, in kB, from /proc/self/status ("VmRSS:", "VmHWM:"); -1 if absent.
inline long StatusKB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

/// Starts a new peak: the high-water mark is set back to the present resident size.
inline long ResetPeakKB() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKB("VmRSS:");
}

}  // namespace kwa::bench
