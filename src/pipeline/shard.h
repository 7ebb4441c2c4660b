#pragma once
/// Splitting a page list into N slices for runs on several machines (--shard K/N).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace kwa::pipeline {

struct Shard {
  int64_t index = 1;  ///< K, from 1
  int64_t count = 1;  ///< N
  bool whole() const { return count == 1; }
};

/// "K/N" with 1 ≤ K ≤ N, both plain decimal numbers.
Result<Shard> ParseShard(const std::string& text);

/// Positions [begin, end) of the page list that shard K of N audits: contiguous blocks whose
/// sizes differ by one at most, the larger ones last. It depends on the list's length alone,
/// so every machine given the same list computes the same split.
struct Slice {
  size_t begin = 0;
  size_t end = 0;
};
Slice SliceOf(size_t pages, const Shard& shard);

}  // namespace kwa::pipeline
