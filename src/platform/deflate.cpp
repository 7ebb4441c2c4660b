#include "platform/deflate.h"

#include <zlib.h>

#include <limits>

namespace kwa::platform {

std::string Deflate(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  // compress2 fails only on a lack of memory or a too small buffer, neither of which a
  // buffer of compressBound's size can meet.
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

Result<std::string> Inflate(std::string_view bytes, size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Fail("zlib: cannot start inflating");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[1 << 15];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - zs.avail_out;
    if (out.size() + produced > limit) {
      inflateEnd(&zs);
      return Fail("zlib: the text exceeds " + std::to_string(limit) + " bytes");
    }
    out.append(chunk, produced);
    // No progress with input left means the stream is cut short.
    if (rc == Z_BUF_ERROR || (rc == Z_OK && produced == 0 && zs.avail_in == 0)) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return Fail("zlib: the bytes are not a whole compressed stream");
  if (zs.avail_in != 0) return Fail("zlib: bytes follow the compressed stream");
  return out;
}

}  // namespace kwa::platform
