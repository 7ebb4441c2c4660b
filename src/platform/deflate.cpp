#include "platform/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace kwa::platform {

namespace {

/// zlib counts in uInt; a text larger than that is fed and drained in slices of this size.
constexpr size_t kSlice = size_t{1} << 30;

uInt sliceOf(size_t left) {
  return static_cast<uInt>(std::min(left, kSlice));
}

}  // namespace

std::string Deflate(std::string_view text) {
  z_stream zs{};
  // Level 6 (the default) keeps writing a run fast; results.json compresses about tenfold.
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  std::string out;
  out.resize(deflateBound(
      &zs, static_cast<uLong>(std::min<size_t>(text.size(), std::numeric_limits<uLong>::max()))));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  size_t inLeft = text.size();
  size_t written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && inLeft > 0) {
      zs.avail_in = sliceOf(inLeft);
      inLeft -= zs.avail_in;
    }
    if (written == out.size()) out.resize(out.size() + out.size() / 2 + 64);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    zs.avail_out = sliceOf(out.size() - written);
    const uInt before = zs.avail_out;
    rc = deflate(&zs, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    written += before - zs.avail_out;
    // Z_BUF_ERROR only says no progress was possible with this room: more is given above.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  deflateEnd(&zs);
  out.resize(written);
  return out;
}

Result<std::string> Inflate(std::string_view bytes, size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Fail("cannot start decompressing: out of memory");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  size_t inLeft = bytes.size();
  std::string out;
  size_t written = 0;
  int rc = Z_OK;
  while (true) {
    if (zs.avail_in == 0 && inLeft > 0) {
      zs.avail_in = sliceOf(inLeft);
      inLeft -= zs.avail_in;
    }
    if (written == out.size()) {
      if (out.size() > limit) break;  // the text is already past its limit: stop reading
      // Grows geometrically, but never far beyond the limit plus one byte (which tells a text
      // of exactly `limit` bytes from a longer one).
      const size_t want = std::max<size_t>(out.size() * 2, std::max<size_t>(bytes.size() * 4, 256));
      out.resize(std::min(want, limit == std::numeric_limits<size_t>::max() ? want : limit + 1));
      if (written == out.size()) break;
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    zs.avail_out = sliceOf(out.size() - written);
    const uInt before = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    written += before - zs.avail_out;
    if (rc == Z_STREAM_END || written > limit) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) break;  // input ran out early
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  const std::string reason = zs.msg != nullptr ? zs.msg : "";
  const size_t trailing = zs.avail_in + inLeft;
  inflateEnd(&zs);
  if (written > limit) {
    return Fail("the compressed text is larger than its limit of " + std::to_string(limit) +
                " bytes");
  }
  if (rc == Z_STREAM_END) {
    if (trailing != 0) {
      return Fail("the compressed text has " + std::to_string(trailing) + " bytes after its end");
    }
    out.resize(written);
    return out;
  }
  if (rc == Z_MEM_ERROR) return Fail("cannot decompress the text: out of memory");
  if (rc == Z_OK || rc == Z_BUF_ERROR) {
    return Fail("the compressed text is cut short (" + std::to_string(bytes.size()) +
                " bytes, not a whole zlib stream)");
  }
  return Fail("the compressed text is corrupt" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace kwa::platform
