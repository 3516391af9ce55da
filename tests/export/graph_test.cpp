// Filter graphs and command lines built from export plans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/plan.h"

using namespace morvela::exporting;

namespace {

ExportPlan worked_example() {
  ExportPlan p;
  p.video_path = "/media/talk.mp4";
  p.format = OutputFormat::Mp4;
  p.fps = 30;
  p.backdrop = Backdrop::video(Crop{656, 0, 608, 1080});
  p.has_audio = true;
  p.sound_codecs = {"aac"};
  p.scale = std::make_pair(1080u, 1920u);
  // The band is in pixels of the scaled output, not of the source or the crop, because the
  // captions are laid on after the scale.
  p.band = Band{0, 1344, 1080, 400};
  // Glass blurs a copy of the picture under the band and shows it through a mask made from the
  // caption's own alpha. The mask multiplies alpha by 1/0.7 = 1.429 and stops at 255, so an alpha
  // of 179 or more gives full frost and a softer edge gives less.
  p.glass = Glass{18, 0.7};
  // Two ranges joined at one cut give 4.2 + 4.75 = 8.95 seconds. The sound fades only at the join:
  // the first piece fades out from 4.2 - 0.012 = 4.188 and the second fades in from its start. The
  // very beginning and end stay unfaded.
  p.keep = std::vector<Range>{{0, 4.2}, {5, 9.75}};
  // Bleep times are on the source's clock, which is why the graph bleeps before it cuts. The tone
  // lasts exactly the 0.5 seconds it replaces, between the passes 0 to 2 and 2.5 to the end, so
  // the sound keeps its length and the later trims still fall in the right place.
  p.bleeps = std::vector<Range>{{2, 2.5}};
  return p;
}

// An MP4 command line with the colour tags of a picture read as HD (BT.709,
// limited range) put in before its progress options.
std::vector<std::string> with_hd_tags(std::vector<std::string> args) {
  // The list must hold "-progress": without it the search gives the end and the tags land after
  // the output path. Callers that compare a slice of the arguments therefore keep "-progress" as
  // its last element.
  auto at = std::find(args.begin(), args.end(), "-progress");
  args.insert(at, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
  return args;
}

// The filters that put the source's picture on the output's grid at a rate.
std::string grid(const std::string& fps) {
  // Register 0 is the frame's position counted in output frames, 1 the slot chosen for it and 2
  // the slot of the frame before, kept from frame to frame. At 30 fps, frames at 30, 40 and 45 ms
  // stand at 0.9, 1.2 and 1.35. The first takes slot 1 and the second is pushed to 2. The third
  // would be pushed to 3, more than one frame late, so it shares slot 2. The last step turns the
  // slot back into ticks, and the fps filter then fills empty slots.
  return "settb=AVTB,setpts='st(0,PTS*TB*" + fps +
         ");st(1,floor(ld(0)+0.5));st(1,if(N,max(ld(1),ld(2)+1),ld(1)));st(1,if(gt(ld(1)-ld(0),1)*not(isnan(POS)),"
         "ld(2),ld(1)));st(2,ld(1));floor(ld(1)/(" +
         fps + "*TB)+0.5)',fps=" + fps + ":start_time=0";
}

// Nothing is put between the parts. For a graph the text must therefore carry its own semicolons,
// and for a command line the arguments run together, as in "-map[vout]-map[acut]", which lets one
// search check neighbours and their order.
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

}  // namespace

TEST(ExportGraph, WorkedExampleWithBleepCutsCropScaleAndGlass) {
  // The order of the chains is part of what is tested. Sound is bleeped first, the picture is put
  // on the grid once before it is split, and both are cut and joined in one concat so they stay in
  // step. Square pixels, crop and scale follow, then the frost, and the captions come last so that
  // they are never blurred or resized. Each label made by one chain is used up by a later one,
  // apart from [vout] and [acut], which the command line maps.
  std::string expected = joined({
      "[0:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,asplit=2[bs0][bs1];",
      "[bs0]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS[bk0];",
      "sine=frequency=1000:sample_rate=48000:duration=0.500000,volume=2.83,aresample=48000,aformat=sample_fmts=fltp:"
      "channel_layouts=stereo,afade=t=in:d=0.0040,afade=t=out:st=0.496000:d=0.0040[bk1];",
      "[bs1]atrim=start=2.500000,asetpts=PTS-STARTPTS[bk2];",
      "[bk0][bk1][bk2]concat=n=3:v=0:a=1[abl];",
      "[0:v]settb=AVTB,setpts='st(0,PTS*TB*30);st(1,floor(ld(0)+0.5));st(1,if(N,max(ld(1),ld(2)+1),ld(1)));"
      "st(1,if(gt(ld(1)-ld(0),1)*not(isnan(POS)),ld(2),ld(1)));st(2,ld(1));floor(ld(1)/(30*TB)+0.5)',"
      "fps=30:start_time=0,split=2[vs0][vs1];",
      "[vs0]trim=start=0.000000:end=4.200000,setpts=PTS-STARTPTS[vk0];",
      "[vs1]trim=start=5.000000:end=9.750000,setpts=PTS-STARTPTS[vk1];",
      "[abl]asplit=2[as0][as1];",
      "[as0]atrim=start=0.000000:end=4.200000,asetpts=PTS-STARTPTS,afade=t=out:st=4.188000:d=0.0120[ak0];",
      "[as1]atrim=start=5.000000:end=9.750000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.0120[ak1];",
      "[vk0][ak0][vk1][ak1]concat=n=2:v=1:a=1[vcut][acut];",
      "[vcut]scale='trunc(iw*sar/"
      "2)*2':ih,setsar=1,crop=608:1080:656:0,scale=1080:1920:flags=lanczos,setsar=1,split[bg0][under];",
      "[under]crop=1080:400:0:1344,gblur=sigma=18.00[blur];",
      "[1:v]split[ov][ovm];",
      "[ovm]alphaextract,lut=c0='min(255,val*1.429)'[mask];",
      "[blur][mask]alphamerge[frost];",
      "[bg0][frost]overlay=0:1344:format=auto[bg];",
      "[bg][ov]overlay=0:1344:format=auto:shortest=1,format=yuv420p[vout]",
  });
  ExportPlan p = worked_example();
  // The graph is optional, so an empty one has to stop the test here, before the next line
  // dereferences it.
  ASSERT_TRUE(p.graph());
  EXPECT_EQ(*p.graph(), expected);
  auto a = p.args("/out/clip.part.mp4", std::filesystem::path("/out/clip.part.ffgraph"), 7);
  // The order of inputs fixes their numbers: the video is 0 and the caption pipe 1, as the graph's
  // [0:v] and [1:v] expect. The options before each "-i" belong to that input alone, so "-f nut"
  // must stand between the two. The sound is encoded although the source is AAC, because it comes
  // out of a filter and can no longer be copied.
  std::vector<std::string> expected_args = with_hd_tags({"-nostdin",
                                                         "-y",
                                                         "-i",
                                                         "/media/talk.mp4",
                                                         "-fpsprobesize",
                                                         "0",
                                                         "-f",
                                                         "nut",
                                                         "-i",
                                                         "pipe:0",
                                                         "-/filter_complex",
                                                         "/out/clip.part.ffgraph",
                                                         "-map",
                                                         "[vout]",
                                                         "-map",
                                                         "[acut]",
                                                         "-r",
                                                         "30",
                                                         "-c:v",
                                                         "libx264",
                                                         "-preset",
                                                         "medium",
                                                         "-crf",
                                                         "23",
                                                         "-progress",
                                                         "pipe:1",
                                                         "-stats_period",
                                                         "0.5",
                                                         "-c:a",
                                                         "aac",
                                                         "-b:a",
                                                         "192k",
                                                         "/out/clip.part.mp4"});
  EXPECT_EQ(a, expected_args);
}

TEST(ExportGraph, ProresLayerAndSmallCases) {
  ExportPlan p;
  p.format = OutputFormat::Prores;
  p.backdrop = Backdrop::transparent(10, 1080, 1920);
  p.band = Band{0, 1500, 1080, 300};
  // A transparent layer never cuts or bleeps, whatever it is given.
  p.keep = std::vector<Range>{{0, 1}};
  p.bleeps = std::vector<Range>{{0.5, 0.7}};
  p.has_audio = true;
  // The text has no trim, no tone and no audio chain although ranges, bleeps and sound are all set
  // above. The overlay works in RGB and the result ends in a pixel format with an alpha plane, so
  // the layer keeps its transparency.
  EXPECT_EQ(*p.graph(), "[0:v]null[bg];[bg][1:v]overlay=0:1500:format=rgb:shortest=1,format=yuva444p10le[vout]");

  // A source's picture is always put on the output's grid; a generated one
  // is made on it.
  ExportPlan plain;
  plain.has_audio = true;
  EXPECT_EQ(plain.graph(), "[0:v]" + grid("30") + "[vout]");
  // The rate is written with enough digits to read back as the same double, not rounded to 29.97.
  // The same text has to appear in all three places of the grid filters, or the slots and the fps
  // filter would count at different rates.
  plain.fps = 30000.0 / 1001;
  EXPECT_EQ(plain.graph(), "[0:v]" + grid("29.97002997002997") + "[vout]");

  // Bleeps alone (the sound of a colour picture) end in [abl] without the
  // trailing ';'; a bleep at 0 has no pass before it.
  ExportPlan b;
  // With a generated picture as input 0 and no captions, the source's sound is input 1, hence
  // [1:a]. The picture needs no filter here, so the graph has no [vout] at all.
  b.backdrop = Backdrop::colour("000000", 1, 640, 360);
  b.has_audio = true;
  // A tone this short cannot hold two fades of 4 ms. Each is cut to a third of the tone, 2 ms, so
  // the fade out starts at 0.006 - 0.002 = 0.004 and the two do not overlap.
  b.bleeps = std::vector<Range>{{0, 0.006}};
  EXPECT_EQ(*b.graph(),
            "[1:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,asplit=1[bs0];"
            "sine=frequency=1000:sample_rate=48000:duration=0.006000,volume=2.83,aresample=48000,aformat=sample_fmts="
            "fltp:channel_layouts=stereo,afade=t=in:d=0.0020,afade=t=out:st=0.004000:d=0.0020[bk0];"
            "[bs0]atrim=start=0.006000,asetpts=PTS-STARTPTS[bk1];[bk0][bk1]concat=n=2:v=0:a=1[abl]");

  // One kept range: counts of 1 and no fades; a silent video cuts picture alone.
  ExportPlan k;
  k.has_audio = false;
  // A single range still goes through split and concat, with counts of 1, so the labels are the
  // same as for many ranges. With no sound the concat is told a=0 and makes no [acut].
  k.keep = std::vector<Range>{{1, 2}};
  EXPECT_EQ(*k.graph(), "[0:v]" + grid("30") +
                            ",split=1[vs0];[vs0]trim=start=1.000000:end=2.000000,setpts=PTS-STARTPTS[vk0];"
                            "[vk0]concat=n=1:v=1:a=0[vcut];[vcut]null[vout]");
  k.bleeps = std::vector<Range>{{1.2, 1.5}};
  // Having bleep ranges is not enough: without sound there is nothing to replace, and the plan
  // reports that it does not bleep.
  EXPECT_FALSE(k.bleep());

  // A colour backdrop cuts its sound alone, read from the sound input, and passes its picture through.
  ExportPlan c;
  c.backdrop = Backdrop::colour("000000", 1, 640, 360);
  // The first piece is only 40 ms long, so its fade is shortened to a quarter of it, 10 ms, and
  // starts at 0.03. The second piece is long enough for the full 12 ms. The two sides of one join
  // can thus have fades of different lengths.
  c.keep = std::vector<Range>{{0, 0.04}, {1, 2}};
  EXPECT_EQ(*c.graph(),
            "[1:a]asplit=2[as0][as1];[as0]atrim=start=0.000000:end=0.040000,asetpts=PTS-STARTPTS,"
            "afade=t=out:st=0.030000:d=0.0100[ak0];[as1]atrim=start=1.000000:end=2.000000,asetpts=PTS-STARTPTS,"
            "afade=t=in:st=0:d=0.0120[ak1];[ak0][ak1]concat=n=2:v=0:a=1[acut];[0:v]null[vout]");
}

TEST(ExportGraph, GlassOpacityFactor) {
  // The factor is 1 divided by the opacity, with the opacity first held between 0.02 and 1. So
  // 0.01 gives 50 and not 100, and 3 gives 1 and not a third, which would have weakened the mask.
  for (auto [opacity, factor] : std::vector<std::pair<double, std::string>>{
           {0.01, "50.000"}, {0.02, "50.000"}, {1, "1.000"}, {3, "1.000"}, {0.7, "1.429"}}) {
    ExportPlan p;
    p.band = Band{0, 0, 16, 16};
    p.glass = Glass{5, opacity};
    // The closing bracket in the search makes it match the whole number, so a factor printed with
    // more decimals would fail.
    EXPECT_NE(p.graph()->find("val*" + factor + ")"), std::string::npos) << opacity;
  }
}

TEST(ExportGraph, SquarePixels) {
  // An anamorphic source is widened to square pixels first, before anything
  // is laid on it; every scale is followed by setsar=1.
  const std::string widen = "[0:v]" + grid("30") + ",scale='trunc(iw*sar/2)*2':ih,setsar=1";
  // Begins with the label that closes the picture chain, so it can be added straight after any
  // list of picture filters. The output ends with the shorter input, because the overlay is told
  // shortest=1.
  const std::string band = "[bg];[bg][1:v]overlay=0:840:format=auto:shortest=1,format=yuv420p[vout]";
  // The same three settings are varied in all the cases: the source's pixel shape, a scale, and a
  // band. The widening rounds down to an even width, as 4:2:0 chroma needs: 1440 pixels at 4:3
  // become 1920, while 720 at 32:27 give 853.33 and become 852.
  auto plan = [](double sample_aspect, std::optional<std::pair<uint32_t, uint32_t>> scale, bool banded) {
    ExportPlan p;
    p.sample_aspect = sample_aspect;
    p.scale = scale;
    if (banded) p.band = Band{0, 840, 1920, 200};
    return p;
  };
  struct Case {
    const char* what;
    ExportPlan plan;
    std::optional<std::string> graph;
  } cases[] = {
      {"hdv at its own size", plan(4.0 / 3, std::nullopt, true), widen + band},
      {"hdv, no band", plan(4.0 / 3, std::nullopt, false), widen + "[vout]"},
      {"hdv scaled", plan(4.0 / 3, std::make_pair(1280u, 720u), false),
       widen + ",scale=1280:720:flags=lanczos,setsar=1[vout]"},
      {"square, scaled", plan(1, std::make_pair(1920u, 1080u), false),
       "[0:v]" + grid("30") + ",scale=1920:1080:flags=lanczos,setsar=1[vout]"},
      {"square, band", plan(1, std::nullopt, true), "[0:v]" + grid("30") + band},
      {"square, nothing else to do", plan(1, std::nullopt, false), "[0:v]" + grid("30") + "[vout]"},
  };
  // The optionals are compared whole, so a plan that gives no graph fails its own case by name and
  // the others still run.
  for (const auto& c : cases) EXPECT_EQ(c.plan.graph(), c.graph) << c.what;

  // Jump cuts: the joined picture is widened.
  ExportPlan k = plan(16.0 / 15, std::nullopt, false);
  k.keep = std::vector<Range>{{0, 1}};
  EXPECT_EQ(*k.graph(), "[0:v]" + grid("30") +
                            ",split=1[vs0];[vs0]trim=start=0.000000:end=1.000000,setpts=PTS-STARTPTS[vk0];"
                            "[vk0]concat=n=1:v=1:a=0[vcut];[vcut]scale='trunc(iw*sar/2)*2':ih,setsar=1[vout]");
  // Told the size the probe shows, the picture is scaled to it: turned or
  // not, the band lies on the picture as the stage laid it out.
  ExportPlan h = plan(4.0 / 3, std::nullopt, true);
  // A known size replaces the expression on the sample aspect. The result is then exactly the size
  // the band was placed on, with no rounding of its own.
  h.shown_size = {1920, 1080};
  EXPECT_EQ(h.graph(), "[0:v]" + grid("30") + ",scale=1920:1080,setsar=1" + band);
  ExportPlan t = plan(4.0 / 3, std::nullopt, false);
  t.shown_size = {1080, 1920};
  t.source_size = {1080, 1440};
  // This band ends at 1520 + 400 = 1920, so it fits the shown height but lies outside the 1440
  // lines of the source size. It would be lost if the picture were left at its source size.
  t.band = Band{0, 1520, 1080, 400};
  EXPECT_EQ(t.graph(),
            "[0:v]" + grid("30") +
                ",scale=1080:1920,setsar=1[bg];[bg][1:v]overlay=0:1520:format=auto:shortest=1,format=yuv420p[vout]");
  // Callers that lay things out get the shown size, not the source size, and so agree with the
  // scale in the graph.
  EXPECT_EQ(t.picture_size(), std::make_pair(1080u, 1920u));
  // A generated picture has square pixels whatever the plan says of a source.
  ExportPlan c = plan(4.0 / 3, std::nullopt, true);
  c.backdrop = Backdrop::colour("000000", 1, 1920, 1080);
  // A reverse search from position 0 can match only at the very start, so this checks that the
  // graph begins with the untouched picture, with no widening before the label.
  EXPECT_EQ(c.graph()->rfind("[0:v]null[bg];", 0), 0u);
}

// An interlaced source is deinterlaced at the head of the picture chain,
// before the sample-aspect fix, any crop or scale and the captions, and
// after the cuts have joined it; progressive and unmarked sources are not.
TEST(ExportGraph, InterlacedSourcesDeinterlacedFirst) {
  // One frame comes out for each frame that goes in, so deinterlacing leaves the slots given by
  // the grid as they are. Every frame is treated, whatever its own flags say, and the parity is
  // set by the plan instead of being detected.
  const std::string bff = "bwdif=mode=send_frame:parity=bff:deint=all",
                    tff = "bwdif=mode=send_frame:parity=tff:deint=all";
  const std::string band = "[bg];[bg][1:v]overlay=0:840:format=auto:shortest=1,format=yuv420p[vout]";
  struct Case {
    const char* order;
    double sample_aspect;
    bool scaled, banded;
    std::optional<std::string> graph;
  } cases[] = {
      // Put on the output's grid first, then deinterlaced before anything else.
      {"bb", 64.0 / 45, false, true,
       "[0:v]" + grid("30") + "," + bff + ",scale='trunc(iw*sar/2)*2':ih,setsar=1" + band},
      {"tt", 1, true, false, "[0:v]" + grid("30") + "," + tff + ",scale=1280:720:flags=lanczos,setsar=1[vout]"},
      {"tt", 1, false, false, "[0:v]" + grid("30") + "," + tff + "[vout]"},
      // "tb" shows its bottom field first, "bt" its top.
      {"tb", 1, false, true, "[0:v]" + grid("30") + "," + bff + band},
      {"bt", 1, false, true, "[0:v]" + grid("30") + "," + tff + band},
      {"progressive", 1, false, false, "[0:v]" + grid("30") + "[vout]"},
      {"", 1, false, false, "[0:v]" + grid("30") + "[vout]"},
      {"progressive", 1, false, true, "[0:v]" + grid("30") + band},
  };
  for (const auto& c : cases) {
    ExportPlan p;
    p.field_order = c.order;
    p.sample_aspect = c.sample_aspect;
    if (c.scaled) p.scale = std::make_pair(1280u, 720u);
    if (c.banded) p.band = Band{0, 840, 1920, 200};
    EXPECT_EQ(p.graph(), c.graph) << c.order;
  }
  ExportPlan k;
  k.field_order = "bb";
  // With cuts the filter moves behind the concat and reads [vcut], so it stands once in the graph
  // and not once for each piece.
  k.keep = std::vector<Range>{{0, 1}};
  EXPECT_EQ(*k.graph(), "[0:v]" + grid("30") +
                            ",split=1[vs0];[vs0]trim=start=0.000000:end=1.000000,setpts=PTS-STARTPTS[vk0];"
                            "[vk0]concat=n=1:v=1:a=0[vcut];[vcut]" +
                            bff + "[vout]");
  // A generated picture has no fields, whatever the plan says of a source.
  ExportPlan c;
  c.field_order = "bb";
  c.backdrop = Backdrop::colour("000000", 1, 1920, 1080);
  c.band = Band{0, 840, 1920, 200};
  EXPECT_EQ(c.graph()->find("bwdif"), std::string::npos);
}

// Each bleeped track keeps its own channels: its pieces are given its
// layout, and the tone is spread into every channel but the low-frequency
// one. A track of unknown layout is made stereo, as the tone is.
TEST(ExportGraph, BleepKeepsEachTracksChannels) {
  auto bleeped = [](std::vector<std::string> layouts) {
    ExportPlan p;
    p.has_audio = true;
    // The number of codecs is the number of tracks, so an empty list of layouts still gives one
    // track, of unknown layout. The size has to be read here, before the next line moves the list
    // away.
    p.sound_codecs.assign(std::max<size_t>(1, layouts.size()), "aac");
    p.sound_layouts = std::move(layouts);
    // Starting at 0 leaves only the pass after the bleep. Each track is therefore split once, and
    // its tone is the first piece, bk0.
    p.bleeps = std::vector<Range>{{0, 0.5}};
    return *p.graph();
  };
  // The sine source has one channel. For mono and 5.1 a pan copies it at 0.7071, which is 1/√2,
  // into the chosen channels; for stereo no pan is written and the format step spreads it. The
  // fades come after that, so they act on all channels alike.
  auto tone_of = [](const std::string& layout, const std::string& spread, const std::string& label) {
    return "sine=frequency=1000:sample_rate=48000:duration=0.500000,volume=2.83," + spread +
           "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=" + layout +
           ",afade=t=in:d=0.0040,afade=t=out:st=0.496000:d=0.0040" + label + ";";
  };
  // The first track is read as [0:a] and its labels have no suffix. The later ones are read by
  // number and end in _1, _2 and _3, which keeps the labels of the four chains apart in one graph.
  std::string g = bleeped({"mono", "stereo", "5.1", ""});
  for (const std::string& part : std::vector<std::string>{
           "[0:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=mono,asplit=1[bs0];",
           tone_of("mono", "pan=mono|c0=0.7071*c0,", "[bk0]"),
           "[0:a:1]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,asplit=1[bs0_1];",
           tone_of("stereo", "", "[bk0_1]"),
           // 5.1 is FL FR FC LFE BL BR: c3 stays silent.
           "[0:a:2]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=5.1,asplit=1[bs0_2];",
           tone_of("5.1", "pan=5.1|c0=0.7071*c0|c1=0.7071*c0|c2=0.7071*c0|c4=0.7071*c0|c5=0.7071*c0,", "[bk0_2]"),
           "[0:a:3]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,asplit=1[bs0_3];",
           tone_of("stereo", "", "[bk0_3]"),
       })
    EXPECT_NE(g.find(part), std::string::npos) << part << "\n in " << g;
  // Without layouts, or with one ffmpeg does not know, the text is stereo's.
  EXPECT_EQ(bleeped({}), bleeped({"stereo"}));
  EXPECT_EQ(bleeped({"no such layout"}), bleeped({"stereo"}));
  // The jump from c2 to c4 is the point: in 7.1, as in 5.1, channel 3 is the low-frequency one and
  // gets no tone.
  EXPECT_NE(bleeped({"7.1"}).find("|c2=0.7071*c0|c4=0.7071*c0|"), std::string::npos);
}

TEST(ExportGraph, TidyRanges) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  // The ranges come back sorted, joined where they overlap and held within 0 and 12. The pair from
  // -1 is cut to 5 ms and dropped as too short, like the one at 4, and the one with NaN goes too.
  // The last is trimmed from 20 to 12. The reversed pair leaves nothing backwards in the result.
  auto r = tidy_ranges({{3, 1}, {5, 6}, {1, 2}, {1.5, 3}, {-1, 0.005}, {11.9, 20}, {nan, 3}, {4, 4.005}}, 12);
  EXPECT_EQ(r, (std::vector<Range>{{1, 3}, {5, 6}, {11.9, 12}}));
  EXPECT_TRUE(tidy_ranges({{1, 2}}, 0).empty());
  // An unknown length, given as NaN, sets no upper limit, unlike 0, which leaves nothing. A gap of
  // half a microsecond counts as touching, so no needless join is made there.
  EXPECT_EQ(tidy_ranges({{1, 2}, {2.0000005, 3}}, nan), (std::vector<Range>{{1, 3}}));
}

TEST(ExportArgs, CommandLines) {
  // The WebM layer of the worked examples, in both ffmpeg forms.
  ExportPlan w;
  w.format = OutputFormat::Webm;
  w.fps = 25;
  w.backdrop = Backdrop::transparent(8.25, 1920, 1080);
  w.band = Band{0, 700, 1920, 380};
  // A transparent layer carries no sound. This file must not show up as an input, and the command
  // ends in "-an" although the plan has audio.
  w.audio_file = "/a/clean.flac";
  w.has_audio = true;
  std::vector<std::string> expected = {"-nostdin",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "color=c=black@0.0:s=1920x1080:r=25:d=8.250,format=rgba",
                                       "-fpsprobesize",
                                       "0",
                                       "-f",
                                       "nut",
                                       "-i",
                                       "pipe:0",
                                       "-/filter_complex",
                                       "/o/l.part.ffgraph",
                                       "-map",
                                       "[vout]",
                                       "-r",
                                       "25",
                                       "-c:v",
                                       "libvpx-vp9",
                                       "-pix_fmt",
                                       "yuva420p",
                                       "-b:v",
                                       "0",
                                       "-crf",
                                       "30",
                                       "-row-mt",
                                       "1",
                                       "-deadline",
                                       "good",
                                       "-cpu-used",
                                       "4",
                                       "-progress",
                                       "pipe:1",
                                       "-stats_period",
                                       "0.5",
                                       "-an",
                                       "/o/l.part.webm"};
  EXPECT_EQ(w.args("/o/l.part.webm", std::filesystem::path("/o/l.part.ffgraph"), 7), expected);
  // Element 12 is the graph option. Version 7 takes the "-/" form that reads an option's value
  // from a file, while 5 takes the older script option. A major version of 0 is treated as an old
  // one.
  expected[12] = "-filter_complex_script";
  EXPECT_EQ(w.args("/o/l.part.webm", std::filesystem::path("/o/l.part.ffgraph"), 5), expected);
  EXPECT_EQ(w.args("/o/l.part.webm", std::filesystem::path("/o/l.part.ffgraph"), 0), expected);

  // The MP4 of the worked examples: source sound MP4 can hold is copied.
  ExportPlan m;
  m.video_path = "/v/in.mp4";
  m.fps = 30;
  m.has_audio = true;
  m.sound_codecs = {"aac"};
  m.band = Band{0, 1600, 1080, 320};
  auto a = m.args("/v/out.part.mp4", std::filesystem::path("/v/out.part.ffgraph"), 7);
  // No filter touches the sound, so it is mapped straight from the source and can be copied. The
  // question mark makes the map optional, so ffmpeg does not stop if the source turns out to have
  // no sound.
  EXPECT_EQ(a, with_hd_tags({"-nostdin",
                             "-y",
                             "-i",
                             "/v/in.mp4",
                             "-fpsprobesize",
                             "0",
                             "-f",
                             "nut",
                             "-i",
                             "pipe:0",
                             "-/filter_complex",
                             "/v/out.part.ffgraph",
                             "-map",
                             "[vout]",
                             "-map",
                             "0:a?",
                             "-r",
                             "30",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "medium",
                             "-crf",
                             "23",
                             "-progress",
                             "pipe:1",
                             "-stats_period",
                             "0.5",
                             "-c:a",
                             "copy",
                             "/v/out.part.mp4"}));
  // PCM sound cannot be copied into MP4: it is encoded.
  m.sound_codecs = {"pcm_s16le"};
  a = m.args("/v/out.part.mp4", std::filesystem::path("/v/out.part.ffgraph"), 7);
  EXPECT_EQ(std::vector<std::string>(a.end() - 5, a.end()),
            (std::vector<std::string>{"-c:a", "aac", "-b:a", "192k", "/v/out.part.mp4"}));

  // Without a graph file: no graph option, the video mapped directly; nvenc's own block.
  ExportPlan n;
  n.video_path = "/v/in.mp4";
  n.encoder = "h264_nvenc";
  n.has_audio = false;
  a = n.args("/v/o.part.mp4", std::nullopt, 7);
  // The quality goes to this encoder as "-cq", not "-crf". No audio is mapped as the plan has
  // none, so the copy option at the end applies to no stream.
  EXPECT_EQ(a, with_hd_tags({"-nostdin", "-y",   "-i",           "/v/in.mp4",  "-map",          "0:v:0",
                             "-r",       "30",   "-c:v",         "h264_nvenc", "-preset",       "p4",
                             "-cq",      "23",   "-progress",    "pipe:1",     "-stats_period", "0.5",
                             "-c:a",     "copy", "/v/o.part.mp4"}));

  // An audio-only source: colour picture, the source as sound input, encoded
  // sound. Below 720 lines ffmpeg's colour source makes the colour with the
  // picture's own matrix; from 720 lines up one frame is converted with BT.709.
  ExportPlan c;
  c.video_path = "/v/talk.m4a";
  c.fps = 29.97;
  c.backdrop = Backdrop::colour("1a2B3c", 5, 1080, 1920);
  // The height picks the colour matrix, and the tags on the command line have to name the same one
  // as the picture was made with, or players would show the colour slightly wrong.
  c.colour = backdrop_colour(1920);
  c.band = Band{0, 0, 1080, 400};
  c.encoder = "h264_qsv";
  a = c.args("/v/o.part.mp4", std::filesystem::path("/v/o.part.ffgraph"), 7);
  // Only one frame is made and converted. The loop then repeats it without end and the last trim
  // stops it at 5 seconds, so the cost of the conversion does not grow with the length.
  EXPECT_EQ(a[5],
            "color=c=0x1a2B3c:s=1080x1920:r=29.97:d=5.000,trim=end_frame=1,format=rgb24,scale=out_color_matrix="
            "bt709:out_range=tv,format=yuv420p,loop=loop=-1:size=1,trim=duration=5.000");
  // The captions take input 1 between the colour and the sound, so the sound is now input 2. The
  // slice starts after "pipe:0" and stops at "-progress", which the tag helper needs to find.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 12, a.begin() + 37),
            with_hd_tags({"-i", "/v/talk.m4a", "-/filter_complex", "/v/o.part.ffgraph", "-map", "[vout]", "-map",
                          "2:a?", "-r", "29.97", "-c:v", "h264_qsv", "-preset", "medium", "-crf", "23", "-progress"}));
  c.backdrop = Backdrop::colour("1a2B3c", 5, 640, 360);
  c.colour = backdrop_colour(360);
  a = c.args("/v/o.part.mp4", std::filesystem::path("/v/o.part.ffgraph"), 7);
  EXPECT_EQ(a[5], "color=c=0x1a2B3c:s=640x360:r=29.97:d=5.000");
  // At 360 lines only the matrix changes, to smpte170m; the primaries and the transfer stay
  // BT.709. The slice starts right after the encoder's own options.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 28, a.begin() + 36),
            (std::vector<std::string>{"-colorspace", "smpte170m", "-color_primaries", "bt709", "-color_trc", "bt709",
                                      "-color_range", "tv"}));
  EXPECT_EQ(std::vector<std::string>(a.end() - 5, a.end() - 1),
            (std::vector<std::string>{"-c:a", "aac", "-b:a", "192k"}));

  // Bleeps alone: the picture from its grid, sound from [abl].
  ExportPlan b;
  b.video_path = "/v/in.mp4";
  b.has_audio = true;
  b.sound_codecs = {"aac"};
  b.bleeps = std::vector<Range>{{1, 2}};
  a = b.args("/v/o.part.mp4", std::filesystem::path("/v/o.part.ffgraph"), 7);
  EXPECT_EQ(std::vector<std::string>(a.begin() + 6, a.begin() + 10),
            (std::vector<std::string>{"-map", "[vout]", "-map", "[abl]"}));

  // A PNG sequence writes numbered frames into its folder; '%' in the folder is doubled.
  ExportPlan p;
  p.format = OutputFormat::Png;
  p.fps = 24000.0 / 1001;
  p.backdrop = Backdrop::transparent(5, 640, 360);
  p.band = Band{0, 0, 640, 100};
  // The output path is a folder here, and the numbered file name is added to it. ffmpeg reads that
  // whole path as a pattern, so a single '%' in the folder's name would be taken for part of it.
  // The graph file is opened by its plain name and keeps its '%' as it is.
  a = p.args("/o/50% off.part", std::filesystem::path("/o/50% off.ffgraph"), 7);
  EXPECT_EQ(a[5], "color=c=black@0.0:s=640x360:r=23.976023976023978:d=5.000,format=rgba");
  EXPECT_EQ(a.back(), "/o/50%% off.part/%06d.png");
  EXPECT_EQ(a[a.size() - 2], "-an");
  EXPECT_EQ(a[13], "/o/50% off.ffgraph");
}

TEST(ExportArgs, CaptionPixels) {
  using K = Backdrop::Kind;
  struct Case {
    OutputFormat format;
    K backdrop;
    const char* source;
    bool yuva;
  } cases[] = {
      {OutputFormat::Mp4, K::Video, "yuv420p", true},
      {OutputFormat::Mp4, K::Video, "yuvj420p", true},
      {OutputFormat::Mp4, K::Video, "nv12", true},
      {OutputFormat::Mp4, K::Colour, "", true},
      {OutputFormat::Mp4, K::Video, "yuv420p10le", false},
      {OutputFormat::Mp4, K::Video, "yuv422p", false},
      {OutputFormat::Mp4, K::Video, "yuv444p", false},
      {OutputFormat::Mp4, K::Video, "rgb24", false},
      {OutputFormat::Mp4, K::Video, "", false},
      {OutputFormat::Prores, K::Transparent, "", false},
      {OutputFormat::Webm, K::Transparent, "", false},
      {OutputFormat::Png, K::Transparent, "", false},
  };
  // Captions go in as yuva420p for an MP4 over a generated colour or over a source known to be
  // 8-bit 4:2:0. More depth, finer chroma, RGB or an unknown source format keeps RGBA, and so does
  // every layer with transparency.
  for (const auto& c : cases)
    EXPECT_EQ(caption_pixels_yuva(c.format, c.backdrop, c.source), c.yuva) << format_name(c.format) << " " << c.source;
}

TEST(ExportArgs, Mp4SoundCopiedOnlyWhenPlayersPlayIt) {
  struct Case {
    const char* codec;
    bool copied;
  } cases[] = {
      {"aac", true},   {"mp3", true},     {"ac3", true},   {"eac3", true},       {"alac", true},
      {"opus", false}, {"vorbis", false}, {"flac", false}, {"pcm_s16le", false},
  };
  for (const auto& c : cases) {
    ExportPlan p;
    // The source's extension plays no part: an AAC track in a .webm is still copied, since the
    // choice is made by codec name.
    p.video_path = "/v/rec.webm";
    p.has_audio = true;
    p.sound_codecs = {c.codec};
    auto a = p.args("/v/o.part.mp4", std::nullopt, 7);
    std::vector<std::string> sound = c.copied ? std::vector<std::string>{"-c:a", "copy"}
                                              : std::vector<std::string>{"-c:a", "aac", "-b:a", "192k"};
    EXPECT_EQ(std::vector<std::string>(a.end() - 1 - sound.size(), a.end() - 1), sound) << c.codec;
  }
}

// Each sound track is copied or encoded by its own codec; with cuts or
// bleeps every track goes through the chain and is mapped from it.
TEST(ExportArgs, EverySoundTrackByItsOwnCodec) {
  auto sound_args = [](std::vector<std::string> codecs) {
    ExportPlan p;
    p.video_path = "/v/two.mkv";
    p.has_audio = true;
    p.sound_codecs = std::move(codecs);
    auto a = p.args("/v/o.part.mp4", std::nullopt, 7);
    // The sound options follow the value of "-stats_period", the first "0.5" in the list. The
    // slice runs from there to just before the output path, so it breaks if an earlier argument is
    // also "0.5".
    auto from = std::find(a.begin(), a.end(), "0.5") + 1;
    return std::vector<std::string>(from, a.end() - 1);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(sound_args({"aac", "mp3"}), (V{"-c:a", "copy"}));
  EXPECT_EQ(sound_args({"pcm_s16le", "flac"}), (V{"-c:a", "aac", "-b:a", "192k"}));
  // When all tracks are treated alike, one option without a number covers them. Once they differ,
  // each needs its own numbered options, and the bitrate is given only to those that are encoded.
  EXPECT_EQ(sound_args({"aac", "pcm_s16le"}), (V{"-c:a:0", "copy", "-c:a:1", "aac", "-b:a:1", "192k"}));
  EXPECT_EQ(sound_args({"opus", "aac", "opus"}),
            (V{"-c:a:0", "aac", "-b:a:0", "192k", "-c:a:1", "copy", "-c:a:2", "aac", "-b:a:2", "192k"}));
  // Sound with no known codec is encoded, because nothing shows that MP4 could hold it as it is.
  EXPECT_EQ(sound_args({}), (V{"-c:a", "aac", "-b:a", "192k"}));

  ExportPlan p;
  p.video_path = "/v/two.mkv";
  p.has_audio = true;
  p.sound_codecs = {"aac", "opus"};
  p.keep = std::vector<Range>{{0, 1}, {2, 3}};
  p.bleeps = std::vector<Range>{{0.5, 0.6}};
  std::string g = *p.graph();
  // The second track is bleeped and cut alike, and joined beside the first.
  EXPECT_NE(g.find("[0:a:1]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,asplit=2[bs0_1][bs1_1];"),
            std::string::npos);
  EXPECT_NE(g.find("[bk0_1][bk1_1][bk2_1]concat=n=3:v=0:a=1[abl_1];"), std::string::npos);
  EXPECT_NE(g.find("[abl_1]asplit=2[as0_1][as1_1];"), std::string::npos);
  // Concat reads its inputs piece by piece, not stream by stream: the picture and both tracks of
  // the first range, then those of the second. Its outputs come in the same order, picture first
  // and then the tracks.
  EXPECT_NE(g.find("[vk0][ak0][ak0_1][vk1][ak1][ak1_1]concat=n=2:v=1:a=2[vcut][acut][acut_1];"), std::string::npos);
  auto a = p.args("/v/o.part.mp4", std::string("/v/o.part.ffgraph"), 7);
  EXPECT_EQ(joined(a).find("-map[vout]-map[acut]-map[acut_1]-r30-c:v"), joined(a).find("-map[vout]"));
  // Without cuts the joined labels no longer exist, so the sound maps must fall back to the ends
  // of the bleep chains.
  p.keep.reset();
  a = p.args("/v/o.part.mp4", std::string("/v/o.part.ffgraph"), 7);
  EXPECT_NE(joined(a).find("-map[vout]-map[abl]-map[abl_1]-r30-c:v"), std::string::npos);
  // A sound only picture (an audio-only source over a colour) cuts every track of it.
  ExportPlan c;
  c.video_path = "/v/two.mka";
  c.backdrop = Backdrop::colour("000000", 2, 1080, 1920);
  c.has_audio = true;
  c.sound_codecs = {"aac", "flac"};
  c.keep = std::vector<Range>{{0, 1}};
  EXPECT_NE(c.graph()->find("[1:a:1]asplit=1[as0_1];"), std::string::npos);
  EXPECT_NE(c.graph()->find("[ak0][ak0_1]concat=n=1:v=0:a=2[acut][acut_1];"), std::string::npos);
  // One track keeps the labels and command line it always had.
  ExportPlan one = worked_example();
  // The underscore matters in this search: a plain "1]" would also match labels such as [bs1] and
  // [vk1], which number pieces and not tracks.
  EXPECT_EQ(one.graph()->find("_1]"), std::string::npos);
}

TEST(ExportArgs, Mp4PictureIsEightBit420) {
  // Only a source in another format is converted; the hardware encoders
  // get the same conversion after their own block.
  struct Case {
    const char* encoder;
    const char* pixels;
    Backdrop backdrop;
    std::vector<std::string> video;  // from "-c:v" to the colour tags
  } cases[] = {
      {"libx264", "yuv420p", Backdrop::video(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23"}},
      {"libx264", "yuvj420p", Backdrop::video(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23"}},
      {"libx264", "nv12", Backdrop::video(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23"}},
      {"libx264",
       "yuv420p10le",
       Backdrop::video(),
       {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"}},
      {"libx264",
       "yuv422p",
       Backdrop::video(),
       {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"}},
      {"libx264",
       "yuv444p",
       Backdrop::video(Crop{0, 0, 16, 16}),
       {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"}},
      {"h264_nvenc",
       "yuv420p10le",
       Backdrop::video(),
       {"-c:v", "h264_nvenc", "-preset", "p4", "-cq", "23", "-pix_fmt", "yuv420p"}},
      {"h264_nvenc", "yuv420p", Backdrop::video(), {"-c:v", "h264_nvenc", "-preset", "p4", "-cq", "23"}},
      {"h264_qsv",
       "yuv444p",
       Backdrop::video(),
       {"-c:v", "h264_qsv", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"}},
      // A format the probe did not tell, and the generated colour picture.
      {"libx264", "", Backdrop::video(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23"}},
      {"libx264",
       "yuv444p",
       Backdrop::colour("000000", 1, 64, 64),
       {"-c:v", "libx264", "-preset", "medium", "-crf", "23"}},
  };
  for (const auto& c : cases) {
    ExportPlan p;
    p.video_path = "/v/in.mov";
    p.encoder = c.encoder;
    // This is the source's format. It counts only when the picture comes from the source: the
    // colour case is given yuv444p and still gets no conversion, and an empty format adds none
    // either.
    p.pixel_format = c.pixels;
    p.backdrop = c.backdrop;
    auto a = p.args("/v/o.part.mp4", std::filesystem::path("/v/o.part.ffgraph"), 7);
    // The slice from the encoder to the colour tags holds all the picture's encoding options, so
    // an unwanted "-pix_fmt" fails a case just as a missing one does.
    auto from = std::find(a.begin(), a.end(), "-c:v"), to = std::find(a.begin(), a.end(), "-colorspace");
    EXPECT_EQ(std::vector<std::string>(from, to), c.video) << c.encoder << " " << c.pixels;
  }
}
