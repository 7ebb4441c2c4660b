#pragma once
/// The discovered URLs left out of a run, counted per reason. Plain data: the reports read it
/// without knowing how pages are chosen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kwa::discovery {

/// Why a discovered URL is not audited.
enum class LeftOutReason { kExcluded, kNotIncluded, kRobots };
inline constexpr size_t kLeftOutReasons = 3;

/// "excluded by --exclude", "not matched by --include" or "disallowed by robots.txt".
std::string_view LeftOutText(LeftOutReason reason);

/// How many distinct URLs discovery left out, per reason.
struct LeftOut {
  std::array<int64_t, kLeftOutReasons> Counts{};

  int64_t Count(LeftOutReason r) const { return Counts[static_cast<size_t>(r)]; }
  void Add(LeftOutReason r) { AddMany(r, 1); }
  /// Adds `n` (negative: nothing); counts read from files may be huge, so a sum that would
  /// pass the largest 64-bit count stays there instead of wrapping.
  void AddMany(LeftOutReason r, int64_t n);
  /// The sum of the counts, held at the largest 64-bit count.
  int64_t Total() const;
  /// "2 excluded by --exclude, 1 disallowed by robots.txt": the reasons with a count, in the
  /// order of LeftOutReason; "" when nothing was left out.
  std::string Text() const;
};

}  // namespace kwa::discovery
