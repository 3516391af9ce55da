// The media probe through the real harness and ffprobe, its parsing rules, and
// the tool locator with fake programs beside a copy of the harness.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>

#include "media/filmstrip.h"
#include "media/helpers.h"
#include "media/packets.h"
#include "media/probe.h"
#include "media/readable.h"
#include "platform/process.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class Probe : public IsolatedEnv {};

TEST_F(Probe, FixturesReportTheirShownPicture) {
  struct Case {
    const char* what;
    fs::path file;
    uint32_t width, height;
    double fps;
    const char* codec;
    bool audio_only, has_audio;
    const char *pixel_format, *sound_codec;  // kept for the export, not sent
  };
  const Case cases[] = {
      {"plain clip", media::video_h264_aac(2.0), 320, 240, 25, "h264", false, true, "yuv420p", "aac"},
      {"no sound", media::video_no_audio(), 320, 240, 25, "h264", false, false, "yuv420p", ""},
      {"rotated by 90", media::rotated_mov(), 1080, 1920, 25, "h264", false, false, "yuv420p", ""},
      {"16:15 pixels", media::anamorphic_clip(), 768, 576, 25, "h264", false, false, "yuv420p", ""},
      {"30000/1001", media::ntsc_clip(), 320, 240, 30000.0 / 1001, "h264", false, false, "yuv420p", ""},
      {"mp3 with cover art", media::mp3_with_cover(), 1080, 1920, 30, "mp3", true, true, "", "mp3"},
      {"wav", media::sine_wav(1.0), 1080, 1920, 30, "pcm_s16le", true, true, "", "pcm_s16le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = invoke("get_video_info", {{"path", c.file.string()}});
    ASSERT_TRUE(r.ok()) << r.out << r.err;
    const json& a = r.answer;
    EXPECT_EQ(a["path"], c.file.string());
    EXPECT_EQ(a["filename"], c.file.filename().string());
    EXPECT_EQ(a["width"], c.width);
    EXPECT_EQ(a["height"], c.height);
    EXPECT_NEAR(a["fps"].get<double>(), c.fps, 1e-9);
    EXPECT_EQ(a["codec"], c.codec);
    EXPECT_EQ(a["audio_only"], c.audio_only);
    EXPECT_EQ(a["has_audio"], c.has_audio);
    EXPECT_GT(a["duration"].get<double>(), 0.5);
    EXPECT_NEAR(a["file_size_mb"].get<double>(), fs::file_size(c.file) / 1048576.0, 1e-12);
    auto info = get_video_info(c.file.string());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->pixel_format, c.pixel_format);
    EXPECT_EQ(info->sound_codec, c.sound_codec);
  }
  // The keys come in the record's order.
  auto r = invoke("get_video_info", {{"path", media::ntsc_clip().string()}});
  std::vector<std::string> keys;
  const ojson ordered = ojson::parse(r.out);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "filename", "width", "height", "duration", "file_size_mb", "fps",
                                            "codec", "audio_only", "has_audio"}));
  EXPECT_NEAR(r.answer["fps"].get<double>(), 29.97003, 1e-5);
}

TEST_F(Probe, MappedStreamsOutlastNoLongerThanThemselves) {
  // A subtitle track that ends late stretches the container, not the streams an export reads.
  for (const char* ext : {"mp4", "mkv"}) {
    SCOPED_TRACE(ext);
    auto info = get_video_info(media::late_subtitle_clip(ext).string());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_NEAR(info->duration, 9.0, 0.1);
    EXPECT_NEAR(mapped_duration(*info, true), 5.0, 0.1);
    EXPECT_NEAR(mapped_duration(*info, false), 5.0, 0.1);
  }
  // Healthy files without a late track: the streams are the container's length.
  auto plain = get_video_info(media::video_h264_aac(2.0).string());
  ASSERT_TRUE(plain.ok());
  EXPECT_NEAR(mapped_duration(*plain, true), plain->duration, 0.05);
  auto wav = get_video_info(media::sine_wav(1.0).string());
  ASSERT_TRUE(wav.ok());
  EXPECT_NEAR(mapped_duration(*wav, false), 1.0, 0.02);
  // A stream that tells no length counts as the container's; none is longer than it.
  VideoInfo v;
  v.duration = 7;
  EXPECT_EQ(mapped_duration(v, false), 7);
  v.video_duration = 9;
  EXPECT_EQ(mapped_duration(v, false), 7);
  v.video_duration = 4;
  v.has_audio = true;
  v.audio_duration = 6;
  EXPECT_EQ(mapped_duration(v, false), 4);
  EXPECT_EQ(mapped_duration(v, true), 6);
}

// An MP3 without a length header and raw AAC tell no length: libavformat
// guesses one from the bit rate of their start, far off after a quiet start.
// Their length is then where their packets end; a file that tells its own
// keeps ffprobe's answer to the digit.
TEST_F(Probe, LengthsOnlyEstimatedAreReadFromThePackets) {
  struct Case {
    const char* kind;
    bool estimated;
  };
  const Case cases[] = {{"mp3", true},  {"adts", true},  {"mp3_header", false},
                        {"wav", false}, {"opus", false}, {"m4a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::path file = media::quiet_start_sound(c.kind);
    std::string out;
    ASSERT_EQ(
        run({"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, &out), 0);
    const double container = std::stod(out);
    auto r = invoke("get_video_info", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    const double duration = r.answer["duration"].get<double>();
    EXPECT_NEAR(duration, 6.0, 0.05);
    auto info = get_video_info(file.string());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->length_from_packets, c.estimated);
    if (c.estimated) {
      EXPECT_GT(std::fabs(container - 6.0), 1.0) << "the guess this file is made to show";
      EXPECT_EQ(mapped_duration(*info, true), duration);
      EXPECT_EQ(mapped_duration(*info, false), duration);
    } else {
      EXPECT_EQ(duration, container);
    }
  }
}

// A recording written to a pipe tells no length, in its container or in any
// stream, and ffprobe warns of nothing: its length is where its packets end,
// read from its last megabytes where its format times every cluster or frame,
// from its start when they hold none. Both readers give it, and the end check
// finds nothing short of it.
TEST_F(Probe, RecordingsThatTellNoLengthEndWhereTheirPacketsDo) {
  struct Case {
    const char* kind;
    double length;
    const char* codec;
    bool audio_only, has_audio;
    bool from_tail;  // its last 8 MB alone give the length
  };
  const Case cases[] = {
      {"webm_vp8", 6, "vp8", false, true, false},  // no longer than 8 MB: read whole
      {"webm_vp9", 6, "vp9", false, true, false},
      {"webm_vp8_silent", 6, "vp8", false, false, false},
      {"webm_vp9_silent", 6, "vp9", false, false, false},
      {"mkv", 6, "h264", false, true, false},
      {"mka", 6, "opus", true, true, false},
      {"flac", 6, "flac", true, true, false},
      {"flac_long", 70, "flac", true, true, true},
      {"mka_one_cluster", 20, "flac", true, true, false},  // its last 8 MB begin no cluster: read whole
      {"mkv_raw", 4, "rawvideo", false, true, true},       // guessed from the bit rate at 124 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path file = media::piped_recording(c.kind);
    std::string told;
    ASSERT_EQ(
        run({"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, &told), 0);
    if (std::string(c.kind) != "mkv_raw") {
      EXPECT_EQ(told, "N/A\n") << "a fixture that tells its length";
    }
    auto r = invoke("get_video_info", {{"path", file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_NEAR(r.answer["duration"].get<double>(), c.length, 0.05);
    EXPECT_EQ(r.answer["codec"], c.codec);
    EXPECT_EQ(r.answer["audio_only"], c.audio_only);
    EXPECT_EQ(r.answer["has_audio"], c.has_audio);
    auto probed = get_video_info(file.string());
    auto read = read_video_info(file.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(probed->duration, r.answer["duration"].get<double>());
    EXPECT_EQ(read->duration, probed->duration);
    EXPECT_TRUE(probed->length_from_packets);
    EXPECT_TRUE(read->length_from_packets);
    EXPECT_EQ(mapped_duration(*probed, true), probed->duration);
    auto end = invoke("check_media_end", {{"path", file.string()}});
    ASSERT_TRUE(end.ok()) << end.out;
    EXPECT_TRUE(end.answer.is_null()) << end.answer;
    auto tail = tail_packets_length(file.string(), c.audio_only);
    EXPECT_EQ(tail.has_value(), c.from_tail);
    if (tail) {
      EXPECT_EQ(*tail, probed->duration);
    }
  }
}

namespace {

// An EBML size in eight bytes.
std::string size8(uint64_t v) {
  std::string b(8, '\0');
  b[0] = '\x01';
  for (int i = 7; i >= 1; --i, v >>= 8) b[i] = static_cast<char>(v & 0xff);
  return b;
}

// A piped WebM whose first and last clusters each end in a Void element of
// `void_bytes`, as a screen recorder's long clusters of large frames: the
// file's last megabytes begin no cluster, and a tail as long as the last
// cluster is still shorter than the file. The Voids' zeros are holes in the
// file, so it is made at once.
fs::path recording_with_long_clusters(const fs::path& dir, uint64_t void_bytes) {
  std::string small;
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=3", "-f", "lavfi",
                 "-i", "sine=duration=3", "-c:v", "libvpx", "-c:a", "libopus", "-f", "webm", "pipe:1"},
                &small),
            0);
  auto byte = [&](size_t at) { return static_cast<uint8_t>(small[at]); };
  auto vint = [&](size_t at, bool keep, uint64_t& value) {
    int length = 1;
    while (length < 8 && !(byte(at) & (0x80 >> (length - 1)))) ++length;
    value = keep ? byte(at) : byte(at) & (0xff >> length);
    for (int i = 1; i < length; ++i) value = value << 8 | byte(at + i);
    return static_cast<size_t>(length);
  };
  // The EBML header, then into the segment, then its elements one by one.
  uint64_t id, size;
  size_t at = 0;
  at += vint(at, true, id);
  at += vint(at, false, size) + size;
  at += vint(at, true, id);
  at += vint(at, false, size);
  struct Element {
    size_t start, body;
    uint64_t size;
    bool cluster;
  };
  std::vector<Element> elements;
  while (at < small.size()) {
    size_t start = at;
    at += vint(at, true, id);
    at += vint(at, false, size);
    elements.push_back({start, at, size, id == 0x1F43B675});
    at += size;
  }
  EXPECT_EQ(at, small.size());
  std::vector<size_t> clusters;
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].cluster) clusters.push_back(i);
  EXPECT_GE(clusters.size(), 3u);
  fs::path p = dir / "long_clusters.webm";
  std::ofstream out(p, std::ios::binary);
  out.write(small.data(), static_cast<std::streamsize>(elements.front().start));
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    std::string element = small.substr(e.start, e.body + e.size - e.start);
    if (i == clusters.front() || i == clusters.back()) {
      element = "\x1F\x43\xB6\x75" + size8(e.size + 9 + void_bytes) + small.substr(e.body, e.size) + "\xEC" +
                size8(void_bytes);
    }
    out.write(element.data(), static_cast<std::streamsize>(element.size()));
    if (i == clusters.front() || i == clusters.back())
      out.seekp(static_cast<std::streamoff>(void_bytes), std::ios::cur);
  }
  std::streamoff end = out.tellp();
  out.close();
  fs::resize_file(p, static_cast<uintmax_t>(end));
  return p;
}

}  // namespace

// A recording whose last cluster is longer than the tail first read: the tail
// is widened rather than the file read whole, and its staging (the
// interface's probe, the end check and the filmstrip, all at once) measures
// it once, the other two answered from the length kept.
TEST_F(Probe, ALongLastClusterIsReadFromAWiderTailOnce) {
  const fs::path file = recording_with_long_clusters(root(), uint64_t(100) << 20);
  PacketReads before = packet_reads();
  auto probe = std::async(std::launch::async, [&] { return get_video_info(file.string()); });
  auto end = std::async(std::launch::async, [&] { return check_media_end(file.string()); });
  auto strip = std::async(std::launch::async, [&] { return video_filmstrip(file.string(), 8); });
  auto info = probe.get();
  auto ended = end.get();
  auto tiles = strip.get();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_NEAR(info->duration, 3.0, 0.05);
  EXPECT_TRUE(info->length_from_packets);
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_FALSE(ended->has_value());
  EXPECT_TRUE(tiles.ok()) << tiles.error();
  PacketReads after = packet_reads();
  EXPECT_EQ(after.wholes - before.wholes, 0u);
  // Of 8, 16, 32, 64 and 128 MiB, only the last holds a cluster's start:
  // the one read.
  EXPECT_EQ(after.tails - before.tails, 1u);
  EXPECT_EQ(after.kept - before.kept, 2u);

  // The same file changed is measured again; unchanged, it is not.
  EXPECT_EQ(packets_length(file.string(), false), info->duration);
  EXPECT_EQ(packet_reads().tails, after.tails);
  fs::resize_file(file, fs::file_size(file) + 1);
  EXPECT_TRUE(packets_length(file.string(), false).has_value());
  EXPECT_GT(packet_reads().tails, after.tails);
  EXPECT_EQ(packet_reads().wholes, before.wholes);
}

TEST_F(Probe, FilesThatAreNotMediaFail) {
  EXPECT_EQ(invoke("get_video_info", {{"path", media::not_media().string()}}).error_message(), "FFprobe failed");
  auto missing = invoke("get_video_info", {{"path", (root() / "missing.mp4").string()}});
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error_message(), "FFprobe failed");
}

// Why a refused file cannot be read: empty, not media at all, or a media
// file the probe cannot read (an MP4 cut short before its index, which sits
// at the end unless the file was made for streaming). A file that reads, or
// is not there, has nothing to tell.
TEST_F(Probe, TheCauseOfAnUnreadableFile) {
  const fs::path whole = root() / "whole.mp4";
  ASSERT_EQ(run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                 "yuv420p", whole.string()}),
            0);
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const fs::path cut = root() / "cut short.mp4";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 10);
  const fs::path empty = root() / "empty.mp4";
  std::ofstream(empty).close();
  const fs::path noise = root() / "noise.mp4";
  const char junk[] = "\x00\x01\x02 binary that is no container";
  std::ofstream(noise, std::ios::binary) << std::string(junk, sizeof junk - 1);
  struct Case {
    fs::path file;
    json cause;
  } cases[] = {
      {media::not_media(), "not_media"},
      {noise, "not_media"},
      {root(), "not_media"},
      {empty, "empty"},
      {cut, "damaged"},
      {whole, nullptr},
      {media::sine_wav(1.0), nullptr},
      {root() / "missing.mp4", nullptr},
  };
  for (const auto& c : cases) {
    auto r = invoke("media_problem", {{"path", c.file.string()}});
    ASSERT_TRUE(r.ok()) << c.file << r.out;
    EXPECT_EQ(r.answer, c.cause) << c.file;
    // Each of them the probe itself refuses as before.
    if (!c.cause.is_null()) {
      EXPECT_EQ(invoke("get_video_info", {{"path", c.file.string()}}).error_message(), "FFprobe failed");
    }
  }
}

// A named pipe (or anything else that is not a regular file) given as media:
// every command that would start a tool on it answers with its own failure at
// once, and no process ever opens the pipe (a tool reading it would wait for
// ever).
TEST_F(Probe, NamedPipesAreNeverOpened) {
  const fs::path pipe = root() / "clip.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> done{false}, opened{false};
  // Opening the writing end succeeds only while someone reads: that is the
  // fault, and closing it again lets the reader go on.
  std::thread watch([&] {
    while (!done) {
      int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        opened = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::string p = pipe.string();
  struct Case {
    const char* command;
    json args;
    json answer;  // the answer, or the error message
    bool ok;
  } cases[] = {
      {"get_video_info", {{"path", p}}, "FFprobe failed", false},
      {"get_audio_waveform", {{"path", p}, {"buckets", 32}}, json::array(), true},
      {"get_video_filmstrip", {{"path", p}, {"count", 4}}, "Could not read video duration", false},
      {"capture_project_thumbnail",
       {{"id", "p1"}, {"videoPath", p}, {"timeSeconds", 1}},
       "Could not read a frame: " + p + " is not a video file",
       false},
      {"export_stream_start",
       {{"videoPath", p}, {"outputPath", (root() / "out.mp4").string()}, {"fps", 25}},
       "FFprobe failed",
       false},
      {"enhance_audio",
       {{"path", p}, {"cleanup", {{"enhance", false}, {"strength", "light"}, {"hum", "50"}}}},
       "FFprobe failed",
       false},
      {"transcribe_cloud",
       {{"videoPath", p}, {"provider", "groq"}, {"apiKey", "k"}, {"language", "en"}, {"model", "m"}},
       "FFprobe failed",
       false},
      {"media_problem", {{"path", p}}, "not_media", true},
      {"get_video_info", {{"path", root().string()}}, "FFprobe failed", false},  // a folder
  };
  for (const auto& c : cases) {
    auto r = invoke(c.command, c.args);
    EXPECT_EQ(r.status, c.ok ? 0 : 1) << c.command << " " << r.out;
    EXPECT_EQ(r.answer, c.answer) << c.command;
  }
  done = true;
  watch.join();
  EXPECT_FALSE(opened) << "a tool opened the named pipe";
}

// The probe read inside the process must give ffprobe's answer to the last
// field for every file it reads, and leave every other file to ffprobe, whose
// refusal stays the message.
TEST_F(Probe, ReadingInProcessGivesFfprobesAnswer) {
  auto make = [&](const std::string& name, std::vector<std::string> args) {
    fs::path out = root() / name;
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
    args.push_back(out.string());
    std::string err;
    EXPECT_EQ(run(args, nullptr, &err), 0) << name << ": " << err;
    return out;
  };
  const fs::path longer_sound =  // sound outlasts the picture
      make("longer_sound.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=1", "-f", "lavfi", "-i", "sine=d=2",
                                "-c:v", "libx264", "-c:a", "aac"});
  const fs::path turned_270 = make("turned.mp4", {"-i", media::video_no_audio(1.0).string(), "-c", "copy",
                                                  "-metadata:s:v:0", "rotate=270"});
  const fs::path webm = make("clip.webm", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=24:d=1", "-c:v", "libvpx",
                                           "-deadline", "realtime"});
  const fs::path prores = make("layer.mov", {"-f", "lavfi", "-i", "color=black@0.0:s=64x48:r=25:d=1.2,format=rgba",
                                             "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"});
  const fs::path opus = make("voice.ogg", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libopus"});
  const fs::path stream_ts = make("clip.ts", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "mpeg2video"});
  const fs::path empty = root() / "empty.mp4";
  std::ofstream(empty).close();
  // An MP4 whose index, at its end, was never written.
  const fs::path whole = make("whole.mp4", {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=2", "-c:v", "libx264"});
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const fs::path damaged = root() / "damaged.mp4";
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 10);
  const fs::path named_dashes = root() / "-i";
  fs::copy_file(media::video_h264_aac(1.0), named_dashes);
  const fs::path reads[] = {media::video_h264_aac(2.0),
                            media::video_no_audio(),
                            media::rotated_mov(),
                            turned_270,
                            media::anamorphic_clip(),
                            media::ntsc_clip(),
                            media::mp3_with_cover(),
                            media::sine_wav(1.0),
                            media::cut_short_mp4(),
                            media::cut_short_m4a(),
                            media::late_subtitle_clip("mp4"),
                            media::late_subtitle_clip("mkv"),
                            longer_sound,
                            media::undecodable_sound_wav(),
                            webm,
                            prores,
                            opus,
                            stream_ts,
                            named_dashes,
                            media::quiet_start_sound("mp3"),
                            media::quiet_start_sound("adts"),
                            media::quiet_start_sound("mp3_header")};
  for (const fs::path& file : reads) {
    SCOPED_TRACE(file.string());
    auto probed = get_video_info(file.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    auto read = read_video_info(file.string());
    ASSERT_TRUE(read.has_value());
    const VideoInfo& a = *read;
    const VideoInfo& b = *probed;
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.filename, b.filename);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.file_size_mb, b.file_size_mb);
    EXPECT_EQ(a.fps, b.fps);
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.audio_only, b.audio_only);
    EXPECT_EQ(a.has_audio, b.has_audio);
    EXPECT_EQ(a.pixel_format, b.pixel_format);
    EXPECT_EQ(a.sound_codec, b.sound_codec);
    EXPECT_EQ(a.sample_aspect, b.sample_aspect);
    EXPECT_EQ(a.video_duration, b.video_duration);
    EXPECT_EQ(a.audio_duration, b.audio_duration);
    EXPECT_EQ(a.start_time, b.start_time);
    EXPECT_EQ(a.length_from_packets, b.length_from_packets);
  }
  // The turned and widened pictures are really read as such, not both wrong.
  EXPECT_EQ(read_video_info(turned_270.string())->width, 240u);
  EXPECT_EQ(read_video_info(media::anamorphic_clip().string())->width, 768u);
  EXPECT_EQ(read_video_info(media::anamorphic_clip().string())->sample_aspect, 16.0 / 15);
  EXPECT_EQ(read_video_info(media::video_h264_aac(2.0).string())->sample_aspect, 1);

  // Refused here, and by ffprobe with the message it always gave.
  const fs::path refused[] = {root() / "missing.mp4", media::not_media(), empty, root(), damaged, fs::path()};
  for (const fs::path& file : refused) {
    SCOPED_TRACE(file.string());
    EXPECT_FALSE(read_video_info(file.string()).has_value());
    auto probed = get_video_info(file.string());
    auto answered = probe_video(file.string());
    ASSERT_EQ(answered.ok(), probed.ok());
    if (!probed.ok()) {
      EXPECT_EQ(answered.error(), probed.error());
    }
  }
}

// A relative path that looks like an option or a protocol still names a file,
// and the answer keeps the path exactly as given.
TEST_F(Probe, PathsAreNeverReadAsOptionsOrProtocols) {
  fs::path dir = root() / "work";
  fs::create_directories(dir);
  for (std::string name : {"-h", "concat:clip.mp4", "-i"}) {
    SCOPED_TRACE(name);
    fs::copy_file(media::video_h264_aac(2.0), dir / name);
    SpawnOptions opts;
    opts.cwd = dir.string();
    auto r = run_process(invoke_path(), {"get_video_info", json{{"path", name}}.dump()}, opts);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->success()) << r->out;
    json a = json::parse(r->out);
    EXPECT_EQ(a["path"], name);
    EXPECT_EQ(a["filename"], name);
    EXPECT_EQ(a["width"], 320);
    auto w = run_process(invoke_path(), {"get_audio_waveform", json{{"path", name}, {"buckets", 32}}.dump()}, opts);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(json::parse(w->out).size(), 32u) << w->out;
    auto s = run_process(invoke_path(), {"get_video_filmstrip", json{{"path", name}, {"count", 4}}.dump()}, opts);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->success()) << s->out;
  }
}

TEST(ProbeParsing, Ratios) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"16:15", 16.0 / 15},  {" 4 : 3 ", 4.0 / 3},    {"1:1", 1.0},          {"0:1", std::nullopt},
      {"1:0", std::nullopt}, {"-4:3", std::nullopt},  {"N/A", std::nullopt}, {"4/3", std::nullopt},
      {"", std::nullopt},    {"4:3:2", std::nullopt}, {"1e1:2", 5.0},        {"a:1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_ratio(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value);
    }
  }
}

TEST(ProbeParsing, FrameRates) {
  struct Case {
    const char* text;
    double fps;
  };
  const Case cases[] = {
      {"30000/1001", 30000.0 / 1001},
      {"25/1", 25},
      {"0/0", 30},
      {"25", 25},
      {"", 30},
      {"abc", 30},
      {"x/2", 15},
      {"50/x", 50},
      {"24/-1", 30},
      {"1/2/3", 30},
      {" 25", 30},
      {"23.976", 23.976},
      {"0/1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(parse_fps(c.text), c.fps);
  }
}

// ffprobe's JSON is read by rules a real file rarely exercises all of; a fake
// ffprobe answers each document in turn.
TEST_F(Probe, ProbeDocumentRules) {
  FakeTools tools(root() / "bin");
  tools.script("ffprobe", "cat \"$(dirname \"$0\")/probe.json\"");
  auto video = [](json extra) {
    json s = {
        {"codec_type", "video"}, {"codec_name", "h264"}, {"width", 1920}, {"height", 1080}, {"r_frame_rate", "25/1"}};
    if (extra.is_object()) s.update(extra);
    return s;
  };
  struct Case {
    const char* what;
    json doc;
    uint32_t width, height;
    double fps;
    std::string codec;
    bool audio_only, has_audio;
    double duration;
  };
  const json fmt = {{"duration", "12.5"}, {"size", "2097152"}};
  const json audio = {{"codec_type", "audio"}, {"codec_name", "aac"}};
  const json cover = {{"codec_type", "video"},
                      {"codec_name", "mjpeg"},
                      {"width", 64},
                      {"height", 64},
                      {"disposition", {{"attached_pic", 1}}}};
  const Case cases[] = {
      {"side data -90",
       {{"format", fmt}, {"streams", {video({{"side_data_list", {{{"x", 1}}, {{"rotation", -90}}}}})}}},
       1080,
       1920,
       25,
       "h264",
       false,
       false,
       12.5},
      {"side data 180",
       {{"format", fmt}, {"streams", {video({{"side_data_list", {{{"rotation", 180}}}}})}}},
       1920,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"tag 270",
       {{"format", fmt}, {"streams", {video({{"tags", {{"rotate", "270"}}}})}}},
       1080,
       1920,
       25,
       "h264",
       false,
       false,
       12.5},
      {"side data wins over tag",
       {{"format", fmt}, {"streams", {video({{"side_data_list", {{{"rotation", 0}}}}, {"tags", {{"rotate", "90"}}}})}}},
       1920,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"89.5 rounds to a quarter turn",
       {{"format", fmt}, {"streams", {video({{"tags", {{"rotate", "89.5"}}}})}}},
       1080,
       1920,
       25,
       "h264",
       false,
       false,
       12.5},
      {"16:15 turned",
       {{"format", fmt},
        {"streams",
         {video({{"width", 720}, {"height", 576}, {"sample_aspect_ratio", "16:15"}, {"tags", {{"rotate", "90"}}}})}}},
       576,
       768,
       25,
       "h264",
       false,
       false,
       12.5},
      {"0:1 ratio",
       {{"format", fmt}, {"streams", {video({{"width", 720}, {"sample_aspect_ratio", "0:1"}})}}},
       720,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"N/A ratio",
       {{"format", fmt}, {"streams", {video({{"width", 720}, {"sample_aspect_ratio", "N/A"}})}}},
       720,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"tiny ratio keeps two pixels",
       {{"format", fmt}, {"streams", {video({{"width", 1}, {"sample_aspect_ratio", "1:100"}})}}},
       2,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"no size, rate or codec",
       {{"streams", {{{"codec_type", "video"}}, audio}}},
       1920,
       1080,
       30,
       "unknown",
       false,
       true,
       0},
      {"0/0 rate, negative width",
       {{"format", {{"duration", " 3"}}}, {"streams", {video({{"r_frame_rate", "0/0"}, {"width", -5}})}}},
       1920,
       1080,
       30,
       "h264",
       false,
       false,
       0},
      {"cover art then video",
       {{"format", fmt}, {"streams", {audio, cover, video({})}}},
       1920,
       1080,
       25,
       "h264",
       false,
       true,
       12.5},
      {"cover art only", {{"format", fmt}, {"streams", {cover, audio}}}, 1080, 1920, 30, "aac", true, true, 12.5},
      {"attached_pic 0 is a picture",
       {{"format", fmt}, {"streams", {video({{"disposition", {{"attached_pic", 0}}}})}}},
       1920,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
      {"attached_pic as text is a picture",
       {{"format", fmt}, {"streams", {video({{"disposition", {{"attached_pic", "1"}}}})}}},
       1920,
       1080,
       25,
       "h264",
       false,
       false,
       12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(tools.dir / "probe.json") << c.doc.dump();
    auto r = tools.invoke("get_video_info", {{"path", "clip.mp4"}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["width"], c.width);
    EXPECT_EQ(r.answer["height"], c.height);
    EXPECT_DOUBLE_EQ(r.answer["fps"].get<double>(), c.fps);
    EXPECT_EQ(r.answer["codec"], c.codec);
    EXPECT_EQ(r.answer["audio_only"], c.audio_only);
    EXPECT_EQ(r.answer["has_audio"], c.has_audio);
    EXPECT_DOUBLE_EQ(r.answer["duration"].get<double>(), c.duration);
    EXPECT_EQ(r.answer["path"], "clip.mp4");
  }
  // ffprobe was handed the path made absolute, after every option.
  auto runs = tools.runs("ffprobe");
  ASSERT_FALSE(runs.empty());
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(runs[0], "-v warning -print_format json -show_format -show_streams " + cwd + "/clip.mp4");

  struct Bad {
    const char* doc;
    std::string error;
  };
  const Bad bad[] = {
      {"{\"format\":{}}", "No streams"},
      {"{\"streams\":{}}", "No streams"},
      {"[]", "No streams"},
      {"{\"streams\":[]}", "This file has no video or audio"},
      {"{\"streams\":[{\"codec_type\":\"subtitle\"},{\"codec_type\":\"video\",\"disposition\":{\"attached_pic\":1}}]}",
       "This file has no video or audio"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.doc);
    std::ofstream(tools.dir / "probe.json") << b.doc;
    EXPECT_EQ(tools.invoke("get_video_info", {{"path", "clip.mp4"}}).error_message(), b.error);
  }
  std::ofstream(tools.dir / "probe.json") << "not json";
  auto r = tools.invoke("get_video_info", {{"path", "clip.mp4"}});
  EXPECT_EQ(r.error_message().rfind("JSON parse error: ", 0), 0u) << r.out;
  EXPECT_GT(r.error_message().size(), std::string("JSON parse error: ").size());
}

TEST_F(Probe, FilenameIsTheLastComponent) {
  FakeTools tools(root() / "bin");
  tools.script("ffprobe", "echo '{\"streams\":[{\"codec_type\":\"audio\"}]}'");
  // Folders that exist are refused before ffprobe runs, so the folder-like
  // paths here name nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"/media/a/clip.mov", "clip.mov"},
      {"clip.mov", "clip.mov"},
      {"/no/such/a/", "a"},
      {"/no/such/", "such"},
      {"no-such/..", ""},
      {"no-such/.", "no-such"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(path);
    auto r = tools.invoke("get_video_info", {{"path", path}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_EQ(r.answer["filename"], name);
    EXPECT_EQ(r.answer["path"], path);
  }
}

TEST_F(Probe, ToolLocatorPrefersTheExecutablesFolder) {
  FakeTools tools(root() / "bin");
  write_script(tools.dir / "binaries" / "ffprobe",
               "echo '{\"streams\":[{\"codec_type\":\"audio\",\"codec_name\":\"b\"}]}'");
  auto r = tools.invoke("get_video_info", {{"path", "x"}});
  EXPECT_EQ(r.answer["codec"], "b") << r.out;
  tools.script("ffprobe", "echo '{\"streams\":[{\"codec_type\":\"audio\",\"codec_name\":\"top\"}]}'");
  r = tools.invoke("get_video_info", {{"path", "x"}});
  EXPECT_EQ(r.answer["codec"], "top") << r.out;
}

TEST_F(Probe, ToolThatCannotStartOrFails) {
  FakeTools tools(root() / "bin");
  tools.not_executable("ffprobe");
  EXPECT_EQ(tools.invoke("get_video_info", {{"path", "x.mp4"}}).error_message(),
            "FFprobe error: Permission denied (os error 13). Install FFmpeg.");
  tools.script("ffprobe", "echo '{\"streams\":[{\"codec_type\":\"audio\"}]}'; exit 3");
  EXPECT_EQ(tools.invoke("get_video_info", {{"path", "x.mp4"}}).error_message(), "FFprobe failed");
  tools.script("ffprobe", "kill -9 $$");
  EXPECT_EQ(tools.invoke("get_video_info", {{"path", "x.mp4"}}).error_message(), "FFprobe failed");
}

}  // namespace
