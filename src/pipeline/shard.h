#pragma once
/// Splitting a page list into N slices for runs on several machines (--shard K/N).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace kwa::pipeline {

struct Shard {
  int64_t Index = 1;  ///< K, from 1
  int64_t Count = 1;  ///< N
  bool Whole() const { return Count == 1; }
};

/// "K/N" with 1 ≤ K ≤ N, both plain decimal numbers.
Result<Shard> ParseShard(const std::string& text);

/// Positions [begin, end) of the page list that shard K of N audits: contiguous blocks whose
/// sizes differ by one at most, the larger ones last. It depends on the list's length alone,
/// so every machine given the same list computes the same split.
struct Slice {
  size_t Begin = 0;
  size_t End = 0;
};
Slice SliceOf(size_t pages, const Shard& shard);

/// "Shard 2/3: pages 4 to 6 of 9"; a shard left without pages (more shards than pages) says
/// so rather than naming an empty range.
std::string ShardLine(const Shard& shard, const Slice& slice, size_t pages);

}  // namespace kwa::pipeline
