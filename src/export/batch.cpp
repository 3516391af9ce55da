#include "export/batch.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace morvela::exporting {

static uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

Result<std::vector<Msg>> parse_batch(const uint8_t* data, size_t n) {
  std::vector<Msg> out;
  size_t off = 0;
  while (off < n) {
    uint8_t kind = data[off];
    size_t left = n - off;
    if (kind == 0 || kind == 1) {
      if (left < 5) return Err("a caption batch was cut short");
      uint32_t count = le32(data + off + 1);
      out.push_back(kind == 0 ? Msg::blank(count) : Msg::repeat(count));
      off += 5;
    } else if (kind == 2) {
      if (left < 17) return Err("a caption batch was cut short");
      const uint8_t* p = data + off;
      uint32_t x = le32(p + 1), y = le32(p + 5), w = le32(p + 9), h = le32(p + 13);
      // w × h fits in 64 bits; times four may not, and then it is surely longer than the batch.
      uint64_t area = static_cast<uint64_t>(w) * h;
      if (area > (left - 17) / 4) return Err("a caption frame was cut short");
      size_t len = static_cast<size_t>(area) * 4;
      std::vector<uint8_t> px(p + 17, p + 17 + len);
      out.push_back(Msg::patch(x, y, w, h, std::move(px)));
      off += 17 + len;
    } else {
      return Err("unknown caption record " + std::to_string(kind));
    }
  }
  return out;
}

Result<std::vector<uint8_t>> inflate_raw(const uint8_t* data, size_t size) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) return Err("the decoder could not start");
  std::vector<uint8_t> out;
  // zlib counts output room in 32 bits: a chunk must stay below 4 GiB.
  size_t chunk = size < 65536 ? 65536 : std::min<size_t>(size * 4, 1u << 30);
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = 0;
  size_t consumed = 0;
  int rc = Z_OK;
  for (;;) {
    if (zs.avail_in == 0 && consumed < size) {
      size_t take = std::min<size_t>(size - consumed, 1u << 30);
      zs.next_in = const_cast<Bytef*>(data + consumed);
      zs.avail_in = static_cast<uInt>(take);
      consumed += take;
    }
    size_t have = out.size();
    out.resize(have + chunk);
    zs.next_out = out.data() + have;
    zs.avail_out = static_cast<uInt>(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(have + (chunk - zs.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed >= size) {
      inflateEnd(&zs);
      return Err("the compressed data ends too early");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string why = zs.msg ? zs.msg : "corrupt deflate stream";
      inflateEnd(&zs);
      return Err(why);
    }
    if (rc == Z_OK && zs.avail_in == 0 && consumed >= size && zs.avail_out != 0) {
      inflateEnd(&zs);
      return Err("the compressed data ends too early");
    }
  }
  inflateEnd(&zs);
  return out;
}

Result<std::vector<Msg>> read_batch(const uint8_t* data, size_t size, bool deflated) {
  if (!deflated) return parse_batch(data, size);
  auto inflated = inflate_raw(data, size);
  if (!inflated.ok()) return Err("a caption batch could not be read: " + inflated.error());
  return parse_batch(*inflated);
}

}  // namespace morvela::exporting
