// The end check of staged media through the real harness and ffprobe: files
// cut short are told with how far they read, healthy ones (a late subtitle
// track, a start time above zero, sound alone, a cover picture, sound whose
// container tells no length, a recording written to a pipe) are not.
#include <fstream>
#include <regex>

#include "media/helpers.h"

using namespace morvela;
using namespace morvela::test;

namespace {

class ReadEnd : public IsolatedEnv {
 protected:
  // The first `percent` of a file's bytes, written into the test's folder.
  fs::path first_part(const fs::path& whole, size_t percent) {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::path out = root() / ("part_" + std::to_string(percent) + "_" + whole.filename().string());
    std::ofstream(out, std::ios::binary) << bytes.substr(0, bytes.size() * percent / 100);
    return out;
  }
};

TEST_F(ReadEnd, FilesCutShortSayHowFarTheyRead) {
  struct Case {
    const char* what;
    fs::path file;
    double length;         // what the file's index or header promises
    const char* sentence;  // a pattern
  };
  const Case cases[] = {
      // The index at the start promises 12 s; the bytes hold about 3.2 s. No keyframe is left near the end.
      {"picture and sound, 30 %", media::cut_short_mp4(), 12.0,
       R"(The video could only be read up to 0:0[2-4]\.[0-9] of 0:12\.0\. The file may be damaged\.)"},
      {"picture and sound, 40 %", first_part(media::video_h264_aac(12.0), 40), 12.0,
       R"(The video could only be read up to 0:0[3-5]\.[0-9] of 0:12\.0\. The file may be damaged\.)"},
      // The last keyframe (10 s) is still there, the end is not.
      {"picture and sound, 95 %", first_part(media::video_h264_aac(12.0), 95), 12.0,
       R"(The video could only be read up to 0:1[01]\.[0-9] of 0:12\.0\. The file may be damaged\.)"},
      // A file without a picture is no video.
      {"sound alone, 30 %", media::cut_short_m4a(), 12.0,
       R"(The file could only be read up to 0:0[2-4]\.[0-9] of 0:12\.0\. The file may be damaged\.)"},
      {"mp3 with a length header, 40 %", first_part(media::quiet_start_sound("mp3_header"), 40), 6.0,
       R"(The file could only be read up to 0:0[1-3]\.[0-9] of 0:06\.0\. The file may be damaged\.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The probe still calls the file whole: only reading its end tells.
    auto info = invoke("get_video_info", {{"path", c.file.string()}});
    ASSERT_TRUE(info.ok()) << info.out;
    EXPECT_NEAR(info.answer["duration"].get<double>(), c.length, 0.1);
    auto r = invoke("check_media_end", {{"path", c.file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    ASSERT_TRUE(r.answer.is_string()) << r.answer;
    EXPECT_TRUE(std::regex_match(r.answer.get<std::string>(), std::regex(c.sentence))) << r.answer;
  }
}

TEST_F(ReadEnd, HealthyFilesAreWhole) {
  fs::path ts = root() / "start_later.ts";  // MPEG-TS clocks start at 1.4 s
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", media::video_h264_aac(12.0).string(), "-c", "copy", "-f", "mpegts",
                 ts.string()}),
            0);
  struct Case {
    const char* what;
    fs::path file;
  };
  const Case cases[] = {
      {"picture and sound", media::video_h264_aac(12.0)},
      // The container lasts 9 s, the picture and sound 5 s: measured against 9 s it would read short.
      {"late subtitle track, mp4", media::late_subtitle_clip("mp4")},
      {"late subtitle track, mkv", media::late_subtitle_clip("mkv")},
      {"start time above zero", ts},
      {"picture alone", media::video_no_audio()},
      {"30000/1001", media::ntsc_clip()},
      {"sound alone", media::sine_wav(1.0)},
      {"mp3 with a cover picture", media::mp3_with_cover()},
      // Lengths guessed from the bit rate of a quiet start: 11 s and 90 s for 6 s.
      {"mp3 without a length header", media::quiet_start_sound("mp3")},
      {"raw aac", media::quiet_start_sound("adts")},
      {"mp3 with a length header", media::quiet_start_sound("mp3_header")},
      {"ogg opus", media::quiet_start_sound("opus")},
      {"m4a", media::quiet_start_sound("m4a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = invoke("check_media_end", {{"path", c.file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_TRUE(r.answer.is_null()) << r.answer;
  }
}

// A healthy file costs the probe and one read of its end; only a file that
// reads short is read from its start.
TEST_F(ReadEnd, OnlyAFileThatReadsShortIsReadWhole) {
  FakeTools tools(root() / "bin");
  tools.script("ffprobe", "exec ffprobe \"$@\"");
  auto whole = tools.invoke("check_media_end", {{"path", media::video_h264_aac(12.0).string()}});
  ASSERT_TRUE(whole.ok()) << whole.out;
  auto runs = tools.runs("ffprobe");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[1].find("-read_intervals +11.000%"), std::string::npos) << runs[1];

  auto cut = tools.invoke("check_media_end", {{"path", media::cut_short_mp4().string()}});
  ASSERT_TRUE(cut.ok()) << cut.out;
  EXPECT_TRUE(cut.answer.is_string());
  runs = tools.runs("ffprobe");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[4].find("-read_intervals"), std::string::npos) << runs[4];
}

// A file of sound alone is not read whole either: a WAV, whose times tell no
// start, has its last second read from 5 s after the probe, and a file whose
// length the probe took from its packets, read to their end already (a
// guessed length, a recording written to a pipe), is not read again.
TEST_F(ReadEnd, SoundIsNotReadWholeForTheCheck) {
  struct Case {
    const char* kind;
    fs::path file;
    size_t runs;  // of ffprobe: the probe, and the read of the end
  };
  const Case cases[] = {{"wav", media::quiet_start_sound("wav"), 2},
                        {"adts", media::quiet_start_sound("adts"), 1},
                        {"mp3", media::quiet_start_sound("mp3"), 1},
                        {"piped_webm", media::piped_recording("webm_vp8"), 1},
                        {"piped_flac", media::piped_recording("flac"), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    FakeTools tools(root() / "bin" / c.kind);
    tools.script("ffprobe", "exec ffprobe \"$@\"");
    auto r = tools.invoke("check_media_end", {{"path", c.file.string()}});
    ASSERT_TRUE(r.ok()) << r.out;
    EXPECT_TRUE(r.answer.is_null()) << r.answer;
    auto runs = tools.runs("ffprobe");
    ASSERT_EQ(runs.size(), c.runs);
    if (c.runs == 2) {
      EXPECT_NE(runs[1].find("-read_intervals 5.000% "), std::string::npos) << runs[1];
    }
  }
}

TEST_F(ReadEnd, AFileTheProbeRefusesGivesItsError) {
  EXPECT_EQ(invoke("check_media_end", {{"path", media::not_media().string()}}).error_message(), "FFprobe failed");
}

}  // namespace
