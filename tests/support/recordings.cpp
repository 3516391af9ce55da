/*
 * Makes WebM and Matroska recordings by running gst-launch-1.0 and keeps them in the fixtures'
 * cache folder. gst_recording looks its kind up in a table, and made_once runs the pipeline only
 * if no finished file of that name exists. The pipeline writes to a partial path that is renamed
 * after it succeeds, so a later call finds a whole file or none.
 */
#include "support/recordings.h"

#include <unistd.h>

#include <functional>
#include <mutex>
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
  // The process id keeps two test programs from writing to the same partial file; made_mu covers
  // only the threads of this one.
  const fs::path part = cache_root() / (std::to_string(getpid()) + ".part." + name);
  if (!write(part)) {
    ADD_FAILURE() << "could not make the fixture " << name;
    return out;
  }
  fs::rename(part, out);
  return out;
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
      // 120 pictures at 30 a second last 4 s; 188 sound buffers of 1024 samples, the source's
      // default, last 188 × 1024 / 48000 = 4.01 s.
      const std::string pipeline =
          std::string(f.mux) + " name=m streamable=true ! filesink LOCATION" +
          " videotestsrc num-buffers=120 ! video/x-raw,width=320,height=180,framerate=30/1 ! " + f.video +
          " ! queue ! m. audiotestsrc num-buffers=188 ! " + "audio/x-raw,rate=48000,channels=2 ! " + f.audio +
          " ! queue ! m.";
      std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
      std::istringstream words(pipeline);
      // LOCATION is replaced after the split at spaces, so a cache path with a space in it stays
      // one argument.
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

}  // namespace morvela::test::media
