#include "pipeline/shard.h"

#include <charconv>

namespace kwa::pipeline {
namespace {

bool whole(std::string_view s, int64_t& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc();
}

}  // namespace

Result<Shard> ParseShard(const std::string& text) {
  const auto slash = text.find('/');
  Shard s;
  if (slash == std::string::npos || !whole(std::string_view(text).substr(0, slash), s.Index) ||
      !whole(std::string_view(text).substr(slash + 1), s.Count) || s.Count < 1 || s.Index < 1 ||
      s.Index > s.Count) {
    return Fail("invalid argument \"" + text +
                "\" for \"--shard\" flag: not K/N with whole numbers 1 ≤ K ≤ N");
  }
  return s;
}

Slice SliceOf(size_t pages, const Shard& shard) {
  const auto n = static_cast<size_t>(shard.Count);
  const auto k = static_cast<size_t>(shard.Index);
  // floor(i·pages/N) boundaries; the product stays far below overflow for any real list.
  return {(k - 1) * pages / n, k * pages / n};
}

std::string ShardLine(const Shard& shard, const Slice& slice, size_t pages) {
  const std::string name =
      "Shard " + std::to_string(shard.Index) + "/" + std::to_string(shard.Count);
  if (slice.Begin == slice.End) {
    return name + ": no pages (the list has " + std::to_string(pages) + ", fewer than the " +
           std::to_string(shard.Count) + " shards)";
  }
  return name + ": pages " + std::to_string(slice.Begin + 1) + " to " + std::to_string(slice.End) +
         " of " + std::to_string(pages);
}

}  // namespace kwa::pipeline
