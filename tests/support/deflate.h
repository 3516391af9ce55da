#pragma once
// Raw DEFLATE (no zlib header, windowBits -15), as the interface compresses
// caption batches: for tests, the fuzz target and benchmarks that build bodies.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace morvela::test {

inline std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& in, int level = 6) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&zs, in.size()));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace morvela::test
