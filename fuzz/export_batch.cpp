// libFuzzer target for the caption-frame intake of an export: a request body
// goes through read_batch, exactly as export_stream_frames takes it, and the
// messages then go through the frame writer's drawing into a sink that takes
// the frames it sends, as the encoder's caption stream would.
//
// Input layout:
//   byte 0       flags; bit 0 set: the body is one raw DEFLATE stream
//   bytes 1-4    band x, 32-bit little-endian
//   bytes 5-8    band y, 32-bit little-endian
//   byte 9       band w - 1, modulo 64 (1 to 64 pixels)
//   byte 10      band h - 1, modulo 64
//   bytes 11-    the request body
//
// Besides what the sanitizers catch, it checks every output frame the
// writer's frames show on against a plain model of the band (transparent, or
// the one patch shown) built from the body's records as a plain reading gives
// them, so that runs the intake merges must still show the same frames; that
// frame indexes start at 0 and grow; the number of output frames;
// the writer's failure message; and that the intake refuses exactly the
// bodies the plain reading refuses, or holds a patch outside the band. A
// custom mutator edits whole records as well, so that most inputs reach the
// frame writer.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "export/batch.h"
#include "export/channel.h"
#include "export/writer.h"
#include "support/deflate.h"

using namespace morvela;
using namespace morvela::exporting;
using morvela::test::deflate_raw;

namespace {

constexpr size_t kHeader = 11;
constexpr uint32_t kMaxSide = 64;
// The sink stops taking frames after this many bytes, as an encoder does once
// its picture has ended, so the writer's failure path is reached too.
constexpr uint64_t kSinkBudget = 256 * 1024;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fuzz_export_batch: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool lies_inside(const Msg& m, const Band& b) {
  return uint64_t(m.x) >= b.x && uint64_t(m.y) >= b.y && uint64_t(m.x) + m.w <= uint64_t(b.x) + b.w &&
         uint64_t(m.y) + m.h <= uint64_t(b.y) + b.h && m.pixels.size() == uint64_t(m.w) * m.h * 4;
}

// The frames the writer must emit, as runs: each frame either transparent
// (no patch) or showing exactly one patch on a transparent band.
struct Expected {
  struct Run {
    const Msg* patch;
    uint64_t frames;
  };
  std::vector<Run> runs;
  uint64_t frames = 0;
  bool outside = false;  // a patch outside the band stops the stream
};

Expected expect(const std::vector<Msg>& msgs, const Band& band) {
  Expected e;
  const Msg* shown = nullptr;
  auto add = [&](const Msg* p, uint64_t n) {
    if (n == 0) return;
    e.runs.push_back({p, n});
    e.frames += n;
  };
  for (const Msg& m : msgs) {
    switch (m.kind) {
      case Msg::Kind::Blank:
        shown = nullptr;
        add(nullptr, m.count);
        break;
      case Msg::Kind::Repeat: add(shown, m.count); break;
      case Msg::Kind::Patch:
        if (!lies_inside(m, band)) {
          e.outside = true;
          return e;
        }
        shown = &m;
        add(&m, 1);
        break;
    }
  }
  return e;
}

void render(const Msg* patch, const Band& band, std::vector<uint8_t>& frame) {
  std::fill(frame.begin(), frame.end(), 0);
  if (!patch) return;
  for (uint32_t r = 0; r < patch->h; ++r)
    for (uint32_t c = 0; c < patch->w; ++c)
      for (uint32_t k = 0; k < 4; ++k)
        frame[((size_t(patch->y - band.y) + r) * band.w + (patch->x - band.x) + c) * 4 + k] =
            patch->pixels[(size_t(r) * patch->w + c) * 4 + k];
}

// Takes what the writer sends, up to the budget, and checks the output frames
// each frame covers: from its index up to the next frame's index (the last
// frame covers its own index only).
struct Sink : FrameOut {
  const Expected* expected;
  Band band;
  size_t frame_size;
  uint64_t got = 0;
  bool refused = false;
  std::optional<uint64_t> last;
  std::vector<uint8_t> shown, want;
  size_t run = 0;
  uint64_t run_start = 0;  // the output frame where `run` begins

  Sink(const Expected* e, Band b, size_t size) : expected(e), band(b), frame_size(size), want(size) {}

  // The output frames [from, to) show `shown`.
  void check(uint64_t from, uint64_t to) {
    while (from < to) {
      while (run < expected->runs.size() && run_start + expected->runs[run].frames <= from) {
        run_start += expected->runs[run].frames;
        ++run;
      }
      if (run == expected->runs.size()) fault("the writer covered more frames than the batch holds");
      render(expected->runs[run].patch, band, want);
      if (want != shown) fault("a frame differs from the band it should show");
      from = std::min(to, run_start + expected->runs[run].frames);
    }
  }
  bool send(const uint8_t* frame, size_t size, uint64_t index) override {
    if (size != frame_size) fault("a frame is not band-sized");
    if (!last && index != 0) fault("the first frame is not output frame 0");
    if (last && index <= *last) fault("frame indexes do not grow");
    if (got + size > kSinkBudget) {
      refused = true;
      return false;
    }
    got += size;
    if (last) check(*last, index);
    last = index;
    shown.assign(frame, frame + size);
    return true;
  }
  // Output frames shown in all.
  uint64_t finish() {
    if (!last) return 0;
    check(*last, *last + 1);
    return *last + 1;
  }
};

// The records of a body, one message each, read the plain way: the model the
// intake's messages are held to.
Result<std::vector<Msg>> plain_records(const std::vector<uint8_t>& b) {
  std::vector<Msg> out;
  size_t off = 0;
  while (off < b.size()) {
    const uint8_t* p = b.data() + off;
    size_t left = b.size() - off;
    if (p[0] == 0 || p[0] == 1) {
      if (left < 5) return Err("a caption batch was cut short");
      out.push_back(p[0] == 0 ? Msg::blank(le32(p + 1)) : Msg::repeat(le32(p + 1)));
      off += 5;
    } else if (p[0] == 2) {
      if (left < 17) return Err("a caption batch was cut short");
      uint64_t area = uint64_t(le32(p + 9)) * le32(p + 13);
      if (area > (left - 17) / 4) return Err("a caption frame was cut short");
      out.push_back(Msg::patch(le32(p + 1), le32(p + 5), le32(p + 9), le32(p + 13),
                               std::vector<uint8_t>(p + 17, p + 17 + area * 4)));
      off += 17 + area * 4;
    } else {
      return Err("unknown caption record " + std::to_string(p[0]));
    }
  }
  return out;
}

// Writes messages back as batch bytes.
std::vector<uint8_t> serialise(const std::vector<Msg>& msgs) {
  std::vector<uint8_t> out;
  for (const Msg& m : msgs) {
    out.push_back(static_cast<uint8_t>(m.kind));
    if (m.kind == Msg::Kind::Patch) {
      for (uint32_t v : {m.x, m.y, m.w, m.h}) put32(out, v);
      out.insert(out.end(), m.pixels.begin(), m.pixels.end());
    } else {
      put32(out, m.count);
    }
  }
  return out;
}

bool known_parse_error(const std::string& e, bool deflated) {
  if (e == "a caption batch was cut short" || e == "a caption frame was cut short" || e == kOutsideBand ||
      e == "a caption batch was too large")
    return true;
  if (deflated && e.rfind("a caption batch could not be read: ", 0) == 0) return true;
  const std::string unknown = "unknown caption record ";
  if (e.rfind(unknown, 0) != 0) return false;
  std::string n = e.substr(unknown.size());
  return !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos && std::stoi(n) >= 3 &&
         std::stoi(n) <= 255;
}

Band band_of(const uint8_t* data) {
  Band band;
  band.w = 1 + data[9] % kMaxSide;
  band.h = 1 + data[10] % kMaxSide;
  band.x = std::min<uint32_t>(le32(data + 1), UINT32_MAX - band.w);
  band.y = std::min<uint32_t>(le32(data + 5), UINT32_MAX - band.h);
  return band;
}

// Structure-aware changes: byte-level mutation rarely keeps a batch parseable
// (a patch's length follows from its w and h), so this edits records and
// fields and writes the batch back, compressed again when it was.
struct Mutation {
  std::minstd_rand rng;
  Band band;

  uint32_t pick(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }
  uint32_t count() {
    const uint32_t counts[] = {0, 1, 2, 3, 24, 255, 65536, UINT32_MAX, UINT32_MAX - 1};
    return counts[pick(std::size(counts))];
  }
  // A coordinate on, around or past the band's edges, or anywhere.
  uint32_t coord(uint32_t start, uint32_t side) {
    switch (pick(5)) {
      case 0: return start - 1;
      case 1: return start + pick(side + 2);
      case 2: return start + side;
      case 3: return start + side - 1;
      default: return static_cast<uint32_t>(rng());
    }
  }
  uint32_t extent(uint32_t start, uint32_t side, uint32_t at) {
    uint32_t room = at >= start && at - start <= side ? side - (at - start) : 0;
    switch (pick(5)) {
      case 0: return 0;
      case 1: return room;
      case 2: return room + 1;
      case 3: return pick(room + 1);
      default: return 1;
    }
  }
  void refill(Msg& m) {
    m.pixels.resize(size_t(m.w) * m.h * 4);
    uint8_t v = static_cast<uint8_t>(rng());
    for (auto& b : m.pixels) b = pick(4) ? v : static_cast<uint8_t>(rng());
  }
  Msg record() {
    switch (pick(3)) {
      case 0: return Msg::blank(count());
      case 1: return Msg::repeat(count());
      default: {
        uint32_t x = coord(band.x, band.w), y = coord(band.y, band.h);
        Msg m = Msg::patch(x, y, extent(band.x, band.w, x), extent(band.y, band.h, y), {});
        if (uint64_t(m.w) * m.h > uint64_t(kMaxSide + 1) * (kMaxSide + 1)) m.w = m.h = 1;
        refill(m);
        return m;
      }
    }
  }
  void change(Msg& m) {
    if (m.kind != Msg::Kind::Patch) {
      if (pick(2)) m.count = count();
      else m.kind = m.kind == Msg::Kind::Blank ? Msg::Kind::Repeat : Msg::Kind::Blank;
      return;
    }
    switch (pick(4)) {
      case 0: m.x = coord(band.x, band.w); break;
      case 1: m.y = coord(band.y, band.h); break;
      case 2: m.w = extent(band.x, band.w, m.x); break;
      default: m.h = extent(band.y, band.h, m.y); break;
    }
    if (uint64_t(m.w) * m.h > uint64_t(kMaxSide + 1) * (kMaxSide + 1)) m.w = m.h = 1;
    refill(m);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As in the application: a write to a reader that has gone fails instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const bool deflated = data[0] & 1;
  const Band band = band_of(data);
  const uint8_t* body = data + kHeader;
  const size_t body_size = size - kHeader;

  std::vector<uint8_t> plain;
  if (deflated) {
    auto inflated = inflate_raw(body, body_size);
    if (inflated.ok()) plain = std::move(*inflated);
  } else {
    plain.assign(body, body + body_size);
  }
  auto reference = plain_records(plain);
  const bool readable = reference.ok() && (!deflated || inflate_raw(body, body_size).ok());

  auto parsed = read_batch(body, body_size, deflated, batch_rules(band));
  if (!parsed.ok()) {
    if (!known_parse_error(parsed.error(), deflated)) fault("read_batch failed with an unexpected message");
    if (readable && parsed.error() == kOutsideBand && !expect(*reference, band).outside)
      fault("a batch with every patch inside the band was refused as outside it");
    if (readable && parsed.error() != kOutsideBand && parsed.error() != "a caption batch was too large")
      fault("a readable batch was refused");
    return 0;
  }
  if (!readable) fault("a batch the plain reading refuses was taken");
  const std::vector<Msg>& msgs = *parsed;
  auto canvas = make_canvas(band);
  if (!canvas.ok()) fault("no canvas for a small band");
  const size_t frame_size = canvas->size;
  if (frame_size != size_t(band.w) * band.h * 4) fault("the canvas is not band-sized");

  const Expected expected = expect(*reference, band);
  if (expected.outside) fault("a batch with a patch outside the band was taken");

  auto error = std::make_shared<ErrorSlot>();
  Sink sink(&expected, band, frame_size);
  {
    auto [tx, rx] = Channel<Msg>::make(24);
    std::thread writer([rx = std::move(rx), &sink, band, error, c = std::move(*canvas)]() mutable {
      draw_frames(std::move(rx), sink, band, error, std::move(c));
    });
    for (const Msg& m : msgs)
      if (!tx.send(m)) fault("the writer stopped taking messages before the channel closed");
    { auto done = std::move(tx); }
    writer.join();
  }
  const uint64_t shown = sink.finish();

  const std::optional<std::string> stored = error->get();
  if (!sink.refused) {
    // The sink took everything: the output is exact.
    if (expected.outside) {
      if (stored != std::optional<std::string>(kOutsideBand)) fault("a patch outside the band was not refused");
      // The frames before the refused patch may end without their last one.
      if (shown > expected.frames) fault("the writer showed more frames than came before the refused patch");
    } else {
      if (stored) fault("the writer failed on a stream it should have written whole");
      if (shown != expected.frames) fault("the writer showed the wrong number of frames");
    }
  } else {
    // The sink gave up part-way: the writer noticed, unless a patch outside
    // the band had stopped it first.
    if (!stored) fault("the writer did not notice the sink stop");
    if (*stored != kStoppedReading && *stored != kOutsideBand) fault("the writer stored an unknown failure");
    if (*stored == kOutsideBand && !expected.outside) fault("a patch inside the band was refused");
  }
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  Mutation mu{std::minstd_rand(seed), {}};
  if (size < kHeader || mu.pick(3) == 0) return LLVMFuzzerMutate(data, size, max_size);
  mu.band = band_of(data);
  bool deflated = data[0] & 1;
  std::vector<uint8_t> plain(data + kHeader, data + size);
  if (deflated) {
    auto inflated = inflate_raw(data + kHeader, size - kHeader);
    if (!inflated.ok()) return LLVMFuzzerMutate(data, size, max_size);
    plain = std::move(*inflated);
  }
  auto parsed = plain_records(plain);
  if (!parsed.ok()) return LLVMFuzzerMutate(data, size, max_size);
  std::vector<Msg> msgs = std::move(*parsed);
  size_t at = mu.pick(static_cast<uint32_t>(msgs.size() + 1));
  switch (mu.pick(6)) {
    case 0: msgs.insert(msgs.begin() + at, mu.record()); break;
    case 1:
      if (at < msgs.size()) msgs.erase(msgs.begin() + at);
      break;
    case 2:
      if (at < msgs.size()) mu.change(msgs[at]);
      else msgs.push_back(mu.record());
      break;
    case 3:
      if (at < msgs.size()) msgs.insert(msgs.begin() + at, msgs[at]);
      break;
    case 4: deflated = !deflated; break;
    default:
      data[9] = static_cast<uint8_t>(mu.rng());
      data[10] = static_cast<uint8_t>(mu.rng());
      break;
  }
  std::vector<uint8_t> body = serialise(msgs);
  if (deflated) body = deflate_raw(body);
  if (kHeader + body.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  data[0] = static_cast<uint8_t>((data[0] & ~1u) | (deflated ? 1u : 0u));
  if (!body.empty()) std::memcpy(data + kHeader, body.data(), body.size());
  return kHeader + body.size();
}
