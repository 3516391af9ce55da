/*
 * Decodes element headers, an ID and then a size, from bytes fetched at a file position. File
 * supplies the bytes, element_at turns them into an Element with absolute positions, and segment
 * steps over the leading header to the element behind it.
 */
#include "media/ebml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace morvela::ebml {

namespace {

// A variable-length number at `at`: its length marker kept (an ID) or taken
// off (a size), `all_ones` telling a size that is not known.
bool vint(const unsigned char* bytes, size_t have, size_t& at, bool keep_marker, uint64_t& value, bool& all_ones) {
  // A zero first byte holds no length marker, and the loop below would find no bit to stop at.
  if (at >= have || bytes[at] == 0) return false;
  int len = 1;
  while (!(bytes[at] & (0x80 >> (len - 1)))) ++len;
  if (at + static_cast<size_t>(len) > have) return false;
  // As a size, 0x40 0x02 has length 2: the mask 0x3F clears the marker and the value is 2.
  uint64_t v = keep_marker ? bytes[at] : (bytes[at] & ((0x80 >> (len - 1)) - 1));
  for (int i = 1; i < len; ++i) v = (v << 8) | bytes[at + static_cast<size_t>(i)];
  // In one byte, 0xFF gives 127, which equals (1 << 7) - 1.
  all_ones = !keep_marker && v == (uint64_t{1} << (7 * len)) - 1;
  value = v;
  at += static_cast<size_t>(len);
  return true;
}

}  // namespace

std::optional<Element> element_at(const unsigned char* bytes, size_t have, uint64_t pos) {
  size_t at = 0;
  uint64_t id = 0, size = 0;
  bool ones = false;
  if (!vint(bytes, have, at, true, id, ones) || id > 0xFFFFFFFFu || !vint(bytes, have, at, false, size, ones))
    return std::nullopt;
  return Element{static_cast<uint32_t>(id), pos + at, size, ones};
}

File::File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

size_t File::read(uint64_t pos, unsigned char* out, size_t n) const {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0 && errno == EINTR) continue;
    // An error drops the bytes already read, so callers never take them for a short file.
    if (r < 0) return 0;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

std::optional<Element> File::element(uint64_t pos) const {
  // The longest header: a four-byte ID and an eight-byte size.
  unsigned char head[12];
  size_t got = read(pos, head, sizeof head);
  return element_at(head, got, pos);
}

std::optional<Element> segment(const File& file) {
  auto header = file.element(0);
  // Without a known size, end() could not tell where the segment starts.
  if (!header || header->id != kHeader || header->unknown_size) return std::nullopt;
  auto segment = file.element(header->end());
  if (!segment || segment->id != kSegment) return std::nullopt;
  return segment;
}

}  // namespace morvela::ebml
