#pragma once
// Matroska's (and WebM's) element structure, read from a file by position:
// each element is an ID and a size, both EBML variable-length numbers, then
// its content. Used where a file's structure alone answers (where its first
// cluster begins, whether it carries a seek index), without a demuxer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace morvela::ebml {

inline constexpr uint32_t kHeader = 0x1A45DFA3, kSegment = 0x18538067, kSeekHead = 0x114D9B74, kCues = 0x1C53BB6B,
                          kCluster = 0x1F43B675, kSeek = 0x4DBB, kSeekId = 0x53AB;

struct Element {
  uint32_t id = 0;
  uint64_t data = 0;  // where its content starts
  uint64_t size = 0;
  // A live recorder writes its segment and clusters before it knows their
  // size: the size is then all ones, and the element runs on to the next one
  // of its level.
  bool unknown_size = false;
  uint64_t end() const { return data + size; }
};

// The element whose header begins `bytes` (`have` of them), its content
// counted from `pos`, the position of `bytes` in the file. Nothing when the
// header is cut short, its ID is longer than four bytes, or either number
// starts with a zero byte.
std::optional<Element> element_at(const unsigned char* bytes, size_t have, uint64_t pos);

// A file read by position; closed when it goes.
class File {
 public:
  explicit File(const std::string& path);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Up to `n` bytes at `pos`: fewer at the file's end, none on an error.
  size_t read(uint64_t pos, unsigned char* out, size_t n) const;
  // Exactly `n` bytes at `pos`, or false.
  bool read_exact(uint64_t pos, unsigned char* out, size_t n) const { return read(pos, out, n) == n; }
  // The element whose header begins at `pos`.
  std::optional<Element> element(uint64_t pos) const;

 private:
  int fd_ = -1;
};

// A Matroska file's segment, which follows its EBML header and holds every
// other element. Nothing for a file that does not begin so.
std::optional<Element> segment(const File& file);

}  // namespace morvela::ebml
