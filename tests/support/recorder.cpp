#include "support/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av_libraries.h"
#include "platform/process.h"

namespace morvela::test {

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ EBML

std::string size_of(uint64_t n) {
  // The shortest length whose all-ones value (an unknown size) n is not.
  int len = 1;
  while (len < 8 && n >= (uint64_t{1} << (7 * len)) - 1) ++len;
  std::string b(static_cast<size_t>(len), '\0');
  for (int i = len - 1; i >= 0; --i, n >>= 8) b[static_cast<size_t>(i)] = static_cast<char>(n & 0xff);
  b[0] = static_cast<char>(static_cast<unsigned char>(b[0]) | (0x80 >> (len - 1)));
  return b;
}

const std::string kUnknownSize("\x01\xff\xff\xff\xff\xff\xff\xff", 8);

std::string id_bytes(uint32_t id) {
  std::string b;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (id >> shift || !b.empty()) b.push_back(static_cast<char>((id >> shift) & 0xff));
  return b;
}

std::string element(uint32_t id, const std::string& content) {
  return id_bytes(id) + size_of(content.size()) + content;
}

std::string uint_element(uint32_t id, uint64_t v) {
  std::string b;
  do {
    b.insert(b.begin(), static_cast<char>(v & 0xff));
    v >>= 8;
  } while (v);
  return element(id, b);
}

std::string float_element(uint32_t id, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  std::string b(4, '\0');
  for (int i = 3; i >= 0; --i, bits >>= 8) b[static_cast<size_t>(i)] = static_cast<char>(bits & 0xff);
  return element(id, b);
}

// ------------------------------------------------------------ encoded frames

struct Packet {
  std::string data;
  bool key = false;
};

struct Encoded {
  std::vector<Packet> packets;
  std::string extradata;
};

// The packets of the first stream of a file ffmpeg wrote, read with libavformat.
std::string read_packets(const fs::path& file, Encoded& out) {
  const AvLibraries* l = av_reading();
  if (!l) return "libavformat is missing";
  AVFormatContext* ctx = nullptr;
  if (l->open_input(&ctx, file.c_str(), nullptr, nullptr) < 0) return "cannot open " + file.string();
  if (l->find_stream_info(ctx, nullptr) < 0 || ctx->nb_streams == 0) {
    l->close_input(&ctx);
    return "cannot read " + file.string();
  }
  const AVCodecParameters* par = ctx->streams[0]->codecpar;
  if (par->extradata_size > 0)
    out.extradata.assign(reinterpret_cast<const char*>(par->extradata), static_cast<size_t>(par->extradata_size));
  AVPacket* p = l->packet_alloc();
  while (l->read_frame(ctx, p) >= 0) {
    if (p->stream_index == 0)
      out.packets.push_back({std::string(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size)),
                             (p->flags & AV_PKT_FLAG_KEY) != 0});
    l->packet_unref(p);
  }
  l->packet_free(&p);
  l->close_input(&ctx);
  return "";
}

std::string ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  auto run = run_process("ffmpeg", all);
  if (!run.ok()) return run.error();
  if (!run->success()) return "ffmpeg failed: " + run->err;
  return "";
}

// `frames` pictures of a moving test picture, encoded as a browser encodes
// them: VP8 or VP9 (in IVF), or H.264's constrained baseline in Annex B (no
// CodecPrivate: the parameter sets travel in the stream).
std::string encode_picture(const BrowserRecording& spec, const fs::path& dir, Encoded& out) {
  const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  std::vector<std::string> args = {"-f",        "lavfi",
                                   "-i",        "testsrc2=size=" + size + ":rate=30",
                                   "-frames:v", std::to_string(spec.frame_ms.size()),
                                   "-pix_fmt",  "yuv420p"};
  fs::path file;
  if (spec.codec == "vp8") {
    file = dir / "picture.ivf";
    args.insert(args.end(), {"-c:v", "libvpx", "-deadline", "realtime", "-threads", "1", "-b:v", spec.bitrate});
  } else if (spec.codec == "vp9") {
    file = dir / "picture.ivf";
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", spec.bitrate});
  } else if (spec.codec == "h264") {
    // OpenH264, Chromium's own encoder: its parameter sets tell no frame
    // timing, as x264's always do.
    file = dir / "picture.h264";
    auto run =
        run_process("gst-launch-1.0",
                    {"-q", "videotestsrc", "num-buffers=" + std::to_string(spec.frame_ms.size()), "pattern=ball", "!",
                     "video/x-raw,format=I420,width=" + std::to_string(spec.width) +
                         ",height=" + std::to_string(spec.height) + ",framerate=30/1",
                     "!", "openh264enc", "!", "h264parse", "!", "video/x-h264,stream-format=byte-stream,alignment=au",
                     "!", "filesink", "location=" + file.string()});
    if (!run.ok()) return run.error();
    if (!run->success()) return "gst-launch-1.0 failed: " + run->err;
    return read_packets(file, out);
  } else {
    return "no such codec: " + spec.codec;
  }
  args.push_back(file.string());
  if (auto e = ffmpeg(args); !e.empty()) return e;
  return read_packets(file, out);
}

std::string encode_sound(const BrowserRecording& spec, const fs::path& dir, double seconds, Encoded& out) {
  const fs::path file = dir / "sound.ogg";
  if (auto e = ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                       "-ac", "2", "-c:a", "libopus", "-frame_duration", std::to_string(spec.opus_ms), file.string()});
      !e.empty())
    return e;
  return read_packets(file, out);
}

// ------------------------------------------------------------ the file

struct Block {
  int64_t ms;
  int track;
  const Packet* packet;
};

std::string header(const BrowserRecording& spec, const std::string& opus_head) {
  std::string ebml = element(0x1A45DFA3, uint_element(0x4286, 1) + uint_element(0x42F7, 1) + uint_element(0x42F2, 4) +
                                             uint_element(0x42F3, 8) + element(0x4282, spec.doc_type) +
                                             uint_element(0x4287, 4) + uint_element(0x4285, 2));
  std::string info = element(0x1549A966,
                             uint_element(0x2AD7B1, 1000000) + element(0x4D80, spec.app) + element(0x5741, spec.app));
  const char* codec_id = spec.codec == "vp8" ? "V_VP8" : spec.codec == "vp9" ? "V_VP9" : "V_MPEG4/ISO/AVC";
  std::string video = element(0xAE, uint_element(0xD7, 1) + uint_element(0x73C5, 1) + uint_element(0x83, 1) +
                                        element(0x86, codec_id) +
                                        element(0xE0, uint_element(0xB0, static_cast<uint64_t>(spec.width)) +
                                                          uint_element(0xBA, static_cast<uint64_t>(spec.height))));
  std::string tracks = video;
  if (spec.sound)
    tracks += element(0xAE, uint_element(0xD7, 2) + uint_element(0x73C5, 2) + uint_element(0x83, 2) +
                                element(0x86, "A_OPUS") + element(0x63A2, opus_head) +
                                element(0xE1, float_element(0xB5, 48000) + uint_element(0x9F, 2)));
  return ebml + id_bytes(0x18538067) + kUnknownSize + info + element(0x1654AE6B, tracks);
}

std::string simple_block(const Block& b, int64_t cluster_ms) {
  int64_t rel = b.ms - cluster_ms;
  std::string body;
  body.push_back(static_cast<char>(0x80 | b.track));
  body.push_back(static_cast<char>((rel >> 8) & 0xff));
  body.push_back(static_cast<char>(rel & 0xff));
  // Sound frames are all key frames, as Chromium marks them.
  body.push_back(static_cast<char>(b.packet->key || b.track == 2 ? 0x80 : 0x00));
  body += b.packet->data;
  return element(0xA3, body);
}

}  // namespace

std::string write_browser_recording(const fs::path& out, const BrowserRecording& spec) {
  if (spec.frame_ms.empty()) return "no frames";
  std::error_code ec;
  const fs::path dir = out.parent_path() / (out.filename().string() + "." + std::to_string(getpid()) + ".parts");
  fs::create_directories(dir, ec);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignore;
      fs::remove_all(dir, ignore);
    }
  } cleanup{dir};
  const size_t encoded = spec.encoded_frames > 0 ? std::min(spec.encoded_frames, spec.frame_ms.size())
                                                 : spec.frame_ms.size();
  BrowserRecording picture_spec = spec;
  picture_spec.frame_ms.resize(encoded);
  Encoded picture, sound;
  if (auto e = encode_picture(picture_spec, dir, picture); !e.empty()) return e;
  if (picture.packets.size() < encoded) return "the encoder gave too few frames";
  std::vector<Block> blocks;
  for (size_t i = 0; i < spec.frame_ms.size(); ++i)
    blocks.push_back({spec.frame_ms[i], 1, &picture.packets[i % encoded]});
  if (spec.sound) {
    const int64_t last = *std::max_element(spec.frame_ms.begin(), spec.frame_ms.end());
    double seconds = static_cast<double>(last - spec.sound_from_ms) / 1000.0 + 0.5;
    if (spec.encoded_frames > 0) seconds = std::min(seconds, spec.encoded_frames / 30.0 + 0.5);
    if (auto e = encode_sound(spec, dir, std::max(seconds, 0.5), sound); !e.empty()) return e;
    if (sound.packets.empty()) return "the encoder gave no sound";
    for (size_t i = 0;; ++i) {
      int64_t ms = spec.sound_from_ms + static_cast<int64_t>(i) * spec.opus_ms;
      if (ms > last || (spec.encoded_frames == 0 && i >= sound.packets.size())) break;
      blocks.push_back({ms, 2, &sound.packets[i % sound.packets.size()]});
    }
  }
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.ms < b.ms; });

  const fs::path part = out.string() + ".part";
  std::ofstream f(part, std::ios::binary);
  auto put = [&](const std::string& bytes) { f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); };
  put(header(spec, sound.extradata));
  // A cluster a second (a recorder hands out one chunk a second), each
  // beginning at its first block's time.
  int64_t cluster_ms = 0;
  bool open = false;
  for (const Block& b : blocks) {
    if (!open || b.ms - cluster_ms >= 1000) {
      cluster_ms = b.ms;
      open = true;
      put(id_bytes(0x1F43B675) + kUnknownSize + uint_element(0xE7, static_cast<uint64_t>(cluster_ms)));
    }
    put(simple_block(b, cluster_ms));
  }
  f.close();
  if (!f) return "cannot write " + part.string();
  fs::rename(part, out, ec);
  if (ec) return ec.message();
  return "";
}

namespace {

// Where slot k of a 30 fps canvas begins, to the millisecond.
int64_t slot_ms(int64_t k) { return (200 * k + 3) / 6; }

struct Lcg {
  uint32_t state;
  uint32_t next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

// A 30 fps canvas as Chromium captures it: each second of slots loses 1 to
// 10 of its 30, spread over it; every other frame comes 6 to 16 ms into its
// slot (the delay drifting from second to second), and now and then one comes
// so late that the next follows it 1-5 ms after. Each frame stays inside its
// own slot and no 31 slots in a row are all kept, so no second holds more
// than 30 frames. The seconds from `quiet_from` for 3 seconds keep all their
// frames on time (for the burst below).
std::vector<int64_t> capture(double seconds, uint32_t seed, int64_t quiet_from) {
  Lcg rng{seed};
  const int64_t slots = static_cast<int64_t>(seconds * 30);
  std::set<int64_t> dropped;
  for (int64_t sec = 0; sec * 30 < slots; ++sec) {
    // Frames a second from 20 to 29; the second one 29, so that the busiest holds 29 or 30.
    int64_t kept = sec == 1 ? 29 : 20 + rng.next(10);
    int64_t drops = 30 - kept;
    for (int64_t i = 0; i < drops; ++i) dropped.insert(sec * 30 + (2 * i + 1) * 30 / (2 * drops));
  }
  std::vector<int64_t> ms;
  int64_t delay_next = -1;
  for (int64_t k = 0; k < slots; ++k) {
    if (dropped.count(k)) {
      delay_next = -1;
      continue;
    }
    const int64_t sec = k / 30;
    const bool quiet = quiet_from >= 0 && sec >= quiet_from && sec < quiet_from + 3;
    int64_t delay = delay_next >= 0 ? delay_next : (k % 2 ? 6 + (sec * 7 + seed) % 11 : 0);
    delay_next = -1;
    if (!quiet && k + 1 < slots && !dropped.count(k + 1) && rng.next(8) == 0) {
      // The next frame follows this late one 1-5 ms after.
      delay = slot_ms(k + 1) - slot_ms(k) - 1 - rng.next(5);
      delay_next = 0;
    }
    ms.push_back(slot_ms(k) + (quiet ? 0 : delay));
  }
  return ms;
}

}  // namespace

std::vector<int64_t> canvas_capture_ms(double seconds, uint32_t seed) { return capture(seconds, seed, -1); }

std::vector<int64_t> canvas_burst_ms(double seconds, uint32_t seed, int extra) {
  const int64_t middle = static_cast<int64_t>(seconds / 2);
  std::vector<int64_t> ms = capture(seconds, seed, middle - 1);
  // The middle second keeps all its 30 slots, the slot before and after it
  // empty, and `extra` frames 2 ms after some of its frames.
  const int64_t from = middle * 30;
  ms.erase(std::remove_if(ms.begin(), ms.end(),
                          [&](int64_t t) { return t >= slot_ms(from - 1) && t < slot_ms(from + 31); }),
           ms.end());
  for (int64_t k = from; k < from + 30; ++k) ms.push_back(slot_ms(k));
  for (int i = 0; i < std::min(extra, 5); ++i) ms.push_back(slot_ms(from + 5 * i + 2) + 2);
  std::sort(ms.begin(), ms.end());
  return ms;
}

std::vector<int64_t> vsync_capture_ms(double seconds, uint32_t seed) {
  Lcg rng{seed};
  std::vector<int64_t> ms;
  // Two, three or (mostly) four display frames of 60 Hz apart, never two
  // short steps in a row.
  bool short_step = false;
  for (int64_t vsync = 0; vsync * 1000 < static_cast<int64_t>(seconds * 60000);) {
    ms.push_back((vsync * 1000 + 30) / 60);
    uint32_t r = short_step ? 9 : rng.next(10);
    int64_t step = r < 2 ? 2 : r < 4 ? 3 : 4;
    short_step = step < 4;
    vsync += step;
  }
  return ms;
}

std::filesystem::path browser_recording(const std::string& kind) {
  const char* base = std::getenv("MORVELA_FIXTURE_CACHE");
  const fs::path dir = base ? fs::path(base) : fs::path("/tmp") / ("morvela-fixtures-" + std::to_string(getuid()));
  BrowserRecording spec;
  if (kind == "chromium_vp8" || kind == "chromium_vp9") {
    spec.codec = kind.substr(9);
    spec.frame_ms = canvas_capture_ms(6, 7);
  } else if (kind == "chromium_h264") {
    spec.codec = "h264";
    spec.doc_type = "matroska";
    spec.frame_ms = canvas_burst_ms(6, 7, 1);
  } else if (kind == "firefox_vp8") {
    spec.frame_ms = vsync_capture_ms(6, 7);
    spec.app = "QTmuxingAppLibWebM-0.0.1";
    spec.opus_ms = 20;
    spec.sound_from_ms = 0;
  } else {
    return {};
  }
  const fs::path out = dir / ("browser_" + kind + (spec.doc_type == "webm" ? ".webm" : ".mkv"));
  std::error_code ec;
  if (fs::exists(out, ec)) return out;
  fs::create_directories(dir, ec);
  const fs::path part = dir / (std::to_string(getpid()) + ".part." + out.filename().string());
  if (auto error = write_browser_recording(part, spec); !error.empty()) {
    std::fprintf(stderr, "cannot write the recording %s: %s\n", kind.c_str(), error.c_str());
    return {};
  }
  fs::rename(part, out, ec);
  return out;
}

}  // namespace morvela::test
