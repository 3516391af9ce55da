// libavformat and libavcodec loaded in process: one table for the probe, the
// readers and the caption stream, and errors that name the library at fault.
#include <gtest/gtest.h>

#include <string>

#include "media/av_libraries.h"
#include "platform/library.h"

using namespace morvela;

namespace {

TEST(AvLibraries, TheLibrariesBuiltAgainstLoadWhole) {
  const auto& loaded = av_libraries();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(av_reading(), *loaded);
}

TEST(AvLibraries, AnErrorNamesTheLibraryAndGivesTheLoadersReason) {
  const std::string util = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  const std::string gone_format = "nowhere/libavformat.so.0", gone_codec = "nowhere/libavcodec.so.0";
  struct Case {
    std::string format, codec, error;
  };
  const Case cases[] = {
      {gone_format, kAvCodecLibrary, "cannot load libavformat: " + open_library(gone_format).error()},
      {kAvFormatLibrary, gone_codec, "cannot load libavcodec: " + open_library(gone_codec).error()},
      // libavutil loads but has none of the functions: each library is named
      // for the functions looked up in it.
      {kAvFormatLibrary, util,
       "libavcodec lacks avcodec_descriptor_get, avcodec_find_decoder, avcodec_alloc_context3, "
       "avcodec_parameters_to_context, avcodec_open2, avcodec_free_context, avcodec_pix_fmt_to_codec_tag, "
       "av_packet_alloc, av_packet_unref, av_packet_free"},
  };
  for (const auto& c : cases) {
    auto l = load_av_libraries(c.format, c.codec);
    ASSERT_FALSE(l.ok()) << c.format << " " << c.codec;
    EXPECT_EQ(l.error(), c.error);
  }
  auto neither = load_av_libraries(util, util);
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error().rfind("libavformat lacks avformat_open_input, avformat_find_stream_info, ", 0), 0u)
      << neither.error();
  EXPECT_NE(neither.error().find("; libavcodec lacks avcodec_descriptor_get, "), std::string::npos) << neither.error();
}

}  // namespace
