/*
 * Turns a request body of packed caption records into drawing messages in two passes. take_batch
 * checks the record bytes with a Scanner, which inflate_raw feeds through a callback as output
 * grows, so a bad batch is refused before it is fully inflated. emit_batch then walks the same
 * bytes again with no bounds checks of its own, so it must be given only what take_batch returned.
 * read_batch runs both passes and collects the messages.
 */
#include "export/batch.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace morvela::exporting {

static uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

static constexpr uint64_t kRecordBytes = 8u * 1024 * 1024;
// One kind byte plus four 32-bit little-endian fields (x, y, w, h): 1 + 4 × 4 = 17.
static constexpr uint64_t kPatchHeader = 17;
static const char* kTooLarge = "a caption batch was too large";

BatchRules batch_rules(const std::optional<Band>& band) {
  BatchRules r;
  r.band = band;
  // A 1920 × 200 band gives 8388608 + 17 + 1536000 = 9924625 bytes.
  r.limit = kRecordBytes + kPatchHeader + (band ? static_cast<uint64_t>(band->w) * band->h * 4 : 0);
  return r;
}

namespace {

// The sums are made in 64 bits: in 32 bits an x near the maximum plus w would wrap round and seem
// to fit.
bool inside(const Band& b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return x >= b.x && y >= b.y && static_cast<uint64_t>(x) + w <= static_cast<uint64_t>(b.x) + b.w &&
         static_cast<uint64_t>(y) + h <= static_cast<uint64_t>(b.y) + b.h;
}

// Walks the records of a body as its bytes arrive: every record header is
// checked as soon as it is whole, and a patch's pixels are skipped over
// without being read.
struct Scanner {
  const BatchRules& rules;
  // Kept as an offset, not a pointer, because the output buffer may move as it grows. It can lie
  // past the bytes received so far while a patch's pixels are still coming.
  uint64_t next = 0;  // where the next record starts

  Status advance(const uint8_t* data, size_t n) {
    while (next < n) {
      const uint8_t* p = data + next;
      uint64_t left = n - next;
      uint8_t kind = p[0];
      if (kind == 0 || kind == 1) {
        if (left < 5) return ok_status();  // more may come
        next += 5;
      } else if (kind == 2) {
        if (left < kPatchHeader) return ok_status();
        uint32_t x = le32(p + 1), y = le32(p + 5), w = le32(p + 9), h = le32(p + 13);
        if (rules.band && !inside(*rules.band, x, y, w, h)) return Err(kOutsideBand);
        // w × h fits in 64 bits; times four may not, and is then surely too long.
        uint64_t area = static_cast<uint64_t>(w) * h;
        // Without this test the product could wrap and send `next` backwards or to a false record
        // start.
        if (area > (UINT64_MAX - kPatchHeader - next) / 4) return Err("a caption frame was cut short");
        next += kPatchHeader + area * 4;
      } else {
        return Err("unknown caption record " + std::to_string(kind));
      }
    }
    return ok_status();
  }
  // At the end of the body.
  Status finish(size_t n) const {
    // An empty body passes and yields no messages. Stopping short of the end means a record's
    // header is incomplete.
    if (next == n) return ok_status();
    if (next > n) {
      // A patch header was read whole: its pixels are missing.
      return Err("a caption frame was cut short");
    }
    return Err("a caption batch was cut short");
  }
};

}  // namespace

Result<Records> take_batch(const uint8_t* data, size_t size, bool deflated, const BatchRules& rules) {
  Scanner scan{rules};
  Records r;
  if (!deflated) {
    TRY_STATUS(scan.advance(data, size));
    TRY_STATUS(scan.finish(size));
    if (size > rules.limit) return Err(kTooLarge);
    // Nothing is copied here: the caller's body must outlive the returned records.
    r.data = data;
    r.size = size;
    return r;
  }
  // Keeps the scanner's and the limit's messages apart from decoder faults, since inflate_raw
  // returns both as plain errors and only the latter get the prefix below.
  std::optional<std::string> refused;
  auto inflated = inflate_raw(data, size, rules.limit, [&](const std::vector<uint8_t>& out) -> Status {
    if (auto s = scan.advance(out.data(), out.size()); !s.ok()) {
      refused = s.error();
      return s;
    }
    if (out.size() > rules.limit) {
      refused = kTooLarge;
      return Err(kTooLarge);
    }
    return ok_status();
  });
  if (refused) return Err(*refused);
  if (!inflated.ok()) return Err("a caption batch could not be read: " + inflated.error());
  TRY_STATUS(scan.finish(inflated->size()));
  r.owned = std::move(*inflated);
  // Points into `owned`, so moving the records keeps it valid, while a copy would still point into
  // the original's buffer.
  r.data = r.owned.data();
  r.size = r.owned.size();
  return r;
}

bool emit_batch(const Records& records, const std::function<bool(Msg&&)>& sink) {
  // The run waiting to be sent: a blank run followed by runs of either kind
  // shows transparent frames throughout, repeat runs add up.
  std::optional<Msg::Kind> run;
  uint64_t count = 0;
  auto flush = [&]() {
    if (!run) return true;
    // The body runs at least once, so a run of zero frames still sends a message; a sum above 32
    // bits is split over several.
    do {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
      if (!sink(*run == Msg::Kind::Blank ? Msg::blank(n) : Msg::repeat(n))) return false;
      count -= n;
    } while (count > 0);
    run.reset();
    return true;
  };
  // Repeat 2, Blank 3, Repeat 1 becomes Repeat 2, Blank 4: a blank after a repeat changes the
  // picture and must start a new run.
  auto add_run = [&](Msg::Kind kind, uint32_t n) {
    if (run && !(*run == Msg::Kind::Repeat && kind == Msg::Kind::Blank)) {
      count += n;
      return true;
    }
    if (!flush()) return false;
    run = kind;
    count = n;
    return true;
  };
  const uint8_t* data = records.data;
  size_t off = 0;
  while (off < records.size) {
    const uint8_t* p = data + off;
    if (p[0] != 2) {
      if (!add_run(p[0] == 0 ? Msg::Kind::Blank : Msg::Kind::Repeat, le32(p + 1))) return false;
      off += 5;
      continue;
    }
    uint32_t x = le32(p + 1), y = le32(p + 5), w = le32(p + 9), h = le32(p + 13);
    size_t len = static_cast<size_t>(w) * h * 4;
    off += kPatchHeader + len;
    if (len == 0) {
      // Clears the patch before it and shows one transparent frame.
      if (!add_run(Msg::Kind::Blank, 1)) return false;
      continue;
    }
    // The waiting run precedes this patch in time, so it has to go out first.
    if (!flush()) return false;
    if (!sink(Msg::patch(x, y, w, h, std::vector<uint8_t>(p + kPatchHeader, p + kPatchHeader + len)))) return false;
  }
  return flush();
}

Result<std::vector<Msg>> read_batch(const uint8_t* data, size_t size, bool deflated, const BatchRules& rules) {
  TRY(Records records, take_batch(data, size, deflated, rules));
  std::vector<Msg> out;
  emit_batch(records, [&](Msg&& m) {
    out.push_back(std::move(m));
    return true;
  });
  return out;
}

Result<std::vector<uint8_t>> inflate_raw(const uint8_t* data, size_t size, uint64_t limit,
                                         const std::function<Status(const std::vector<uint8_t>&)>& seen) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits select raw DEFLATE with a 32 KiB window.
  if (inflateInit2(&zs, -15) != Z_OK) return Err("the decoder could not start");
  std::vector<uint8_t> out;
  // zlib counts output room in 32 bits: a chunk must stay below 4 GiB. With a
  // limit the output never grows past one byte beyond it.
  size_t chunk = size < 65536 ? 65536 : std::min<size_t>(size * 4, 1u << 30);
  // Smaller pieces let `seen` refuse after at most 1 MiB of further output.
  if (seen) chunk = std::min<size_t>(chunk, 1u << 20);
  // The spare byte tells output that passes the limit from output that just fills it; the
  // unlimited case is kept apart because adding one would wrap to zero.
  const uint64_t room = limit == UINT64_MAX ? UINT64_MAX : limit + 1;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = 0;
  size_t consumed = 0;
  int rc = Z_OK;
  auto fail = [&](std::string why) -> Result<std::vector<uint8_t>> {
    inflateEnd(&zs);
    return Err(std::move(why));
  };
  for (;;) {
    if (zs.avail_in == 0 && consumed < size) {
      size_t take = std::min<size_t>(size - consumed, 1u << 30);
      zs.next_in = const_cast<Bytef*>(data + consumed);
      zs.avail_in = static_cast<uInt>(take);
      consumed += take;
    }
    size_t have = out.size();
    if (have >= room) return fail("the data inflates to more than " + std::to_string(limit) + " bytes");
    size_t step = static_cast<size_t>(std::min<uint64_t>(chunk, room - have));
    // Doubling keeps reallocations few, and the cap at `room` stops the reservation from
    // overshooting the limit.
    if (out.capacity() < have + step)
      out.reserve(static_cast<size_t>(std::min<uint64_t>(std::max(out.capacity() * 2, have + step), room)));
    out.resize(have + step);
    zs.next_out = out.data() + have;
    zs.avail_out = static_cast<uInt>(step);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(have + (step - zs.avail_out));
    if (seen && out.size() > have)
      if (auto s = seen(out); !s.ok()) return fail(s.error());
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only means no progress was made, so it is fatal just when no input remains; an
    // empty body ends here.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed >= size) return fail("the compressed data ends too early");
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(zs.msg ? zs.msg : "corrupt deflate stream");
    // Unused output room shows the decoder was waiting for input. With the room full it may still
    // hold output, so the loop goes round again.
    if (rc == Z_OK && zs.avail_in == 0 && consumed >= size && zs.avail_out != 0)
      return fail("the compressed data ends too early");
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace morvela::exporting
