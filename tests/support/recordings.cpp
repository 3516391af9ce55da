#include "support/recordings.h"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace morvela::test::media {

namespace {

std::mutex made_mu;

// `name` in the fixtures' folder, written once by `write` to the partial
// path it is given (true when it did).
fs::path made_once(const std::string& name, const std::function<bool(const fs::path&)>& write) {
  std::lock_guard<std::mutex> lock(made_mu);
  const fs::path out = cache_root() / name;
  if (fs::exists(out)) return out;
  const fs::path part = cache_root() / (std::to_string(getpid()) + ".part." + name);
  if (!write(part)) {
    ADD_FAILURE() << "could not make the fixture " << name;
    return out;
  }
  fs::rename(part, out);
  return out;
}

// ------------------------------------------------------------ a little EBML

struct Element {
  uint32_t id = 0;
  size_t head = 0, start = 0, size = 0;  // where it starts, where its content starts, the content's length
  bool unknown = false;
};

std::optional<Element> element_at(const std::string& b, size_t at) {
  auto vint = [&](size_t& pos, bool marker, uint64_t& v, bool& ones) {
    if (pos >= b.size() || b[pos] == 0) return false;
    const auto first = static_cast<unsigned char>(b[pos]);
    int len = 1;
    while (!(first & (0x80 >> (len - 1)))) ++len;
    if (pos + len > b.size()) return false;
    v = marker ? first : first & ((0x80 >> (len - 1)) - 1);
    for (int i = 1; i < len; ++i) v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
    ones = !marker && v == (uint64_t{1} << (7 * len)) - 1;
    pos += len;
    return true;
  };
  Element e;
  e.head = at;
  uint64_t id = 0, size = 0;
  bool ones = false;
  if (!vint(at, true, id, ones) || !vint(at, false, size, ones)) return std::nullopt;
  e.id = static_cast<uint32_t>(id);
  e.start = at;
  e.unknown = ones;
  e.size = ones ? b.size() - at : size;
  return e;
}

constexpr uint32_t kSegment = 0x18538067, kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kDefaultDuration = 0x23E383,
                   kCluster = 0x1F43B675, kVoid = 0xEC;

// Each track's DefaultDuration made a Void element of the same length, as a
// browser writes no frame duration: the frames then carry none.
bool drop_default_durations(std::string& b) {
  auto header = element_at(b, 0);
  if (!header) return false;
  auto segment = element_at(b, header->start + header->size);
  if (!segment || segment->id != kSegment) return false;
  for (size_t pos = segment->start; pos < b.size();) {
    auto el = element_at(b, pos);
    if (!el || el->id == kCluster) break;
    if (el->id == kTracks) {
      for (size_t t = el->start; t < el->start + el->size;) {
        auto entry = element_at(b, t);
        if (!entry) return false;
        for (size_t c = entry->start; entry->id == kTrackEntry && c < entry->start + entry->size;) {
          auto child = element_at(b, c);
          if (!child) return false;
          if (child->id == kDefaultDuration) {
            const size_t length = child->start + child->size - child->head;
            b[child->head] = static_cast<char>(kVoid);
            b[child->head + 1] = static_cast<char>(0x80 | (length - 2));
            for (size_t k = child->head + 2; k < child->head + length; ++k) b[k] = 0;
          }
          c = child->start + child->size;
        }
        t = entry->start + entry->size;
      }
      return true;
    }
    pos = el->start + el->size;
  }
  return false;
}

}  // namespace

fs::path gst_recording(const std::string& kind) {
  struct Form {
    const char *kind, *ext, *mux, *video, *audio;
  };
  static const Form forms[] = {
      {"webm_vp8_opus", "webm", "webmmux", "vp8enc deadline=1", "opusenc"},
      {"webm_vp9_opus", "webm", "webmmux", "vp9enc deadline=1 cpu-used=8", "opusenc"},
      {"webm_vp8_vorbis", "webm", "webmmux", "vp8enc deadline=1", "audioconvert ! vorbisenc"},
      {"mkv_h264_opus", "mkv", "matroskamux", "videoconvert ! openh264enc ! h264parse", "opusenc"},
  };
  for (const Form& f : forms) {
    if (kind != f.kind) continue;
    return made_once("gst_" + kind + "_1." + f.ext, [&](const fs::path& part) {
      // Its plugin registry kept with the fixtures: in a test's own fresh
      // cache folder it would scan every plugin first.
      EnvRestore restore("GST_REGISTRY_1_0");
      setenv("GST_REGISTRY_1_0", (cache_root() / "gst-registry.bin").c_str(), 1);
      const std::string pipeline =
          std::string(f.mux) + " name=m streamable=true ! filesink LOCATION" +
          " videotestsrc num-buffers=120 ! video/x-raw,width=320,height=180,framerate=30/1 ! " + f.video +
          " ! queue ! m. audiotestsrc num-buffers=188 ! " + "audio/x-raw,rate=48000,channels=2 ! " + f.audio +
          " ! queue ! m.";
      std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
      std::istringstream words(pipeline);
      for (std::string w; words >> w;) argv.push_back(w == "LOCATION" ? "location=" + part.string() : w);
      std::string err;
      if (run(argv, nullptr, &err) != 0) {
        ADD_FAILURE() << "gst-launch-1.0: " << err;
        return false;
      }
      return fs::file_size(part) > 0;
    });
  }
  ADD_FAILURE() << "no GStreamer recording of the kind " << kind;
  return {};
}

fs::path browser_recording(const std::string& kind) {
  // Chromium's frames come as the page draws them: here some 27 a second, a
  // gap of 26, 48 and 37 ms in turn. Firefox's here some 17 a second.
  const std::string chromium_times = "settb=1/1000,setpts='(37*N-11*eq(mod(N,3),1))/1000/TB'";
  const std::string firefox_times = "settb=1/1000,setpts='(59*N+4*mod(N,3))/1000/TB'";
  const std::string full = ",scale=out_range=pc:out_color_matrix=bt709,format=yuv420p";
  const std::vector<std::string> tags = {"-color_range",     "pc",    "-colorspace", "bt709",
                                         "-color_primaries", "bt709", "-color_trc",  "iec61966-2-1"};
  const std::vector<std::string> vp8 = {"-c:v", "libvpx", "-deadline", "realtime", "-threads", "1"};
  struct Form {
    const char *kind, *ext, *format;
    std::string filters;
    std::vector<std::string> video;
    bool tagged;
    const char* opus_ms;
  };
  const Form forms[] = {
      {"chromium_vp8", "webm", "webm", chromium_times + full, vp8, true, "60"},
      {"chromium_vp9",
       "webm",
       "webm",
       chromium_times + full,
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"},
       true,
       "60"},
      {"chromium_h264",
       "mkv",
       "matroska",
       chromium_times,
       {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuvj420p"},
       true,
       "60"},
      {"firefox_vp8", "webm", "webm", firefox_times, vp8, false, "20"},
  };
  for (const Form& f : forms) {
    if (kind != f.kind) continue;
    return made_once("browser_" + kind + "_2." + f.ext, [&](const fs::path& part) {
      std::vector<std::string> argv = {"ffmpeg",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=size=320x180:rate=30:duration=4",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=440:sample_rate=48000:duration=4",
                                       "-vf",
                                       f.filters,
                                       "-fps_mode",
                                       "passthrough",
                                       "-enc_time_base:v",
                                       "1:1000"};
      argv.insert(argv.end(), f.video.begin(), f.video.end());
      if (f.tagged) argv.insert(argv.end(), tags.begin(), tags.end());
      argv.insert(argv.end(), {"-c:a", "libopus", "-frame_duration", f.opus_ms, "-f", f.format, "pipe:1"});
      std::string bytes, err;
      if (run(argv, &bytes, &err) != 0 || bytes.empty()) {
        ADD_FAILURE() << "ffmpeg: " << err;
        return false;
      }
      if (!drop_default_durations(bytes)) {
        ADD_FAILURE() << "no track durations found to drop";
        return false;
      }
      std::ofstream file(part, std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return static_cast<bool>(file.flush());
    });
  }
  ADD_FAILURE() << "no browser recording of the kind " << kind;
  return {};
}

}  // namespace morvela::test::media
