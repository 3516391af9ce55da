/*
 * Pins down how clean-up options are decoded, how results are named, saved and pruned in the
 * cache, and which ffmpeg filter text the polishing step builds. The option and polish tests
 * compare plain values and strings, while the cache tests work on real files in a temporary
 * folder. The hash behind the cache names is compared with Python's own. Exact sizes and strings
 * are spelled out, so a change to the key layout or a filter setting shows up here.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "enhance/cache.h"
#include "enhance/options.h"
#include "enhance/polish.h"
#include "support/support.h"

using namespace morvela;
using namespace morvela::enhance;
using morvela::test::IsolatedEnv;
namespace fs = std::filesystem;

TEST(CleanupOptions, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json_text;
    bool ok;
    Cleanup expect;
    const char* error_part;
  };
  // Rows that leave out trailing Cleanup members expect their defaults. Unknown keys are ignored,
  // but a known key must have the right type: hum is the text "50", not the number. A strength may
  // also be an object with exactly one key whose value is null. The array form goes by position,
  // enhance, strength, hum, boost, loudness, and takes 2 to 5 items: 1 or 6 are refused.
  const Case cases[] = {
      {R"({"enhance": false, "strength": "light"})", true, {false, Strength::Light, Hum::Off, false, false}, ""},
      {R"({"enhance": false})", false, {}, "missing field `strength`"},
      {R"({})", false, {}, "missing field `enhance`"},
      {R"({"strength": "light"})", false, {}, "missing field `enhance`"},
      {R"({"enhance": true, "strength": "strong", "bleep": true, "x": 1})", true, {true, Strength::Strong}, ""},
      {R"({"enhance": true, "strength": "light", "hum": 50})", false, {}, "invalid type: integer `50`"},
      {R"({"enhance": true, "strength": "light", "hum": "50"})", true, {true, Strength::Light, Hum::Hz50}, ""},
      {R"({"enhance": true, "strength": "Light"})", false, {}, "unknown variant `Light`"},
      {R"({"enhance": true, "strength": {"medium": null}})", true, {true, Strength::Medium}, ""},
      {R"({"enhance": true, "strength": {"medium": 1}})", false, {}, "invalid type: integer `1`"},
      {R"({"enhance": true, "strength": {}})", false, {}, "invalid length 0"},
      {R"({"enhance": true, "strength": {"light": null, "strong": null}})", false, {}, "invalid length 2"},
      {R"({"enhance": true, "strength": "light", "boost": null})", false, {}, "invalid type: null"},
      {R"({"enhance": 1, "strength": "light"})", false, {}, "invalid type: integer `1`, expected a boolean"},
      {R"([true, "medium"])", true, {true, Strength::Medium}, ""},
      {R"([true])", false, {}, "invalid length 1"},
      {R"([true, "strong", "60", true, true, 1])", false, {}, "invalid length 6"},
      {R"([true, "strong", "60", true, true])", true, {true, Strength::Strong, Hum::Hz60, true, true}, ""},
      {R"("light")", false, {}, "invalid type: string"},
  };
  for (const auto& c : cases) {
    auto r = decode_cleanup(json::parse(c.json_text));
    // ASSERT, because the checks below read the value or the error, and which of them exists
    // depends on this match.
    ASSERT_EQ(r.ok(), c.ok) << c.json_text << (r.ok() ? "" : " → " + r.error());
    if (c.ok) {
      EXPECT_EQ(r->enhance, c.expect.enhance) << c.json_text;
      EXPECT_EQ(r->strength, c.expect.strength) << c.json_text;
      EXPECT_EQ(r->hum, c.expect.hum) << c.json_text;
      EXPECT_EQ(r->boost, c.expect.boost) << c.json_text;
      EXPECT_EQ(r->loudness, c.expect.loudness) << c.json_text;
    } else {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.json_text << " → " << r.error();
    }
  }
}

TEST(CleanupCache, SipHashMatchesAnIndependentImplementation) {
  // Python's bytes hash under PYTHONHASHSEED=0 is SipHash-1-3 with zero keys.
  const std::vector<std::string> inputs = {"", "a", "abcdefg", "abcdefgh",
                                           "/home/u/clip.mp4\xff" + std::string(40, '\x01')};
  // SipHash reads 8-byte blocks and puts the remainder in a last block with the length. Seven
  // bytes fill that last block, eight leave it without data, and the 57-byte path case runs
  // through seven full blocks plus one byte.
  for (const auto& in : inputs) {
    std::string hex;
    for (unsigned char ch : in) {
      char b[3];
      // The unsigned char matters: a signed 0xFF would widen to ffffffff and not fit the two
      // digits.
      std::snprintf(b, sizeof b, "%02x", ch);
      hex += b;
    }
    std::string out, err;
    setenv("PYTHONHASHSEED", "0", 1);
    // Without the fixed seed Python picks a random one per process. The mask turns its signed hash
    // into the unsigned 64-bit number that stoull reads.
    int rc = test::run(
        {"python3", "-c", "import sys;print(hash(bytes.fromhex(sys.argv[1])) & 0xFFFFFFFFFFFFFFFF)", hex}, &out, &err);
    ASSERT_EQ(rc, 0) << err;
    uint64_t want = std::stoull(out);
    uint64_t got = siphash13(in);
    if (in.empty()) continue;  // Python answers 0 for empty bytes by definition
    // Python maps -1 to -2; none of these inputs hits that.
    EXPECT_EQ(got, want) << hex;
  }
}

class CacheTest : public IsolatedEnv {};

TEST_F(CacheTest, PathsFollowIdentityAndOptions) {
  fs::path src = root() / "clip.wav";
  std::ofstream(src) << "sound";
  CacheKey key{Strength::Medium, Hum::Off, false, false};
  auto a = cache_path(src.string(), key);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->parent_path(), cache_dir() / "enhanced");
  // Sixteen characters, as many as a 64-bit hash has hex digits, then ".flac".
  EXPECT_EQ(a->filename().string().size(), 16u + 5u);
  EXPECT_EQ(*cache_path(src.string(), key), *a);  // stable
  CacheKey boosted = key;
  boosted.boost = true;
  EXPECT_NE(*cache_path(src.string(), boosted), *a);
  // The same file through another path text is another entry.
  EXPECT_NE(*cache_path((root() / "." / "clip.wav").string(), key), *a);
  // A changed length gives a new name.
  std::ofstream(src, std::ios::app) << "more";
  EXPECT_NE(*cache_path(src.string(), key), *a);
  // The hashed bytes: the path and 0xFF, then, little-endian, the length, the mtime flag, its seconds and
  // nanoseconds, the strength's flag and value, the hum, the boost and loudness bytes, and two 32-bit ones.
  auto bytes = cache_key_bytes(src.string(), key);
  ASSERT_TRUE(bytes.ok());
  // The fixed part adds up to 63 bytes, so a 20-byte path gives a key of 83. Adding or widening a
  // field changes the names of all cached results.
  EXPECT_EQ(bytes->size(), src.string().size() + 1 + 8 + 8 + 8 + 4 + 8 + 8 + 8 + 1 + 1 + 4 + 4);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[src.string().size()]), 0xFF);

  auto missing = cache_path((root() / "nope.wav").string(), key);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Cannot read " + (root() / "nope.wav").string() + ": No such file or directory", 0),
            0u);
}

TEST_F(CacheTest, PartialNamesAndFinish) {
  fs::path final_path = root() / "0123456789abcdef.flac";
  fs::path p1 = partial_of(final_path), p2 = partial_of(final_path);
  EXPECT_NE(p1, p2);
  std::string n = p1.filename().string();
  EXPECT_EQ(n.substr(0, 17), "0123456789abcdef.");
  // The final stem and its dot, 32 characters that set two partials of one target apart, then
  // ".part.flac": 59 in all.
  EXPECT_EQ(n.size(), 17u + 32u + 10u);
  EXPECT_EQ(n.substr(n.size() - 10), ".part.flac");
  EXPECT_EQ(partial_of(root() / "noext").filename().string().substr(0, 6), "noext.");

  std::ofstream(final_path) << "old";
  std::ofstream(p1) << "new";
  ASSERT_TRUE(finish(p1, final_path).ok());
  EXPECT_FALSE(fs::exists(p1));
  std::ifstream f(final_path);
  std::string content((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(content, "new");
  // A rename that fails with no file at the target removes the partial.
  fs::path blocked = root() / "dir.flac";
  // A plain file cannot be renamed over a directory, which forces the failure.
  fs::create_directories(blocked / "inside");
  std::ofstream(p2) << "x";
  auto r = finish(p2, blocked);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Could not save the cleaned audio: ", 0), 0u);
  EXPECT_FALSE(fs::exists(p2));
}

// Makes a file of a given size and age without filling the disk. The time is set last because
// truncate updates it, and the inner braces close the stream before the file is resized.
static void make_sized(const fs::path& p, uint64_t size, time_t mtime) {
  { std::ofstream f(p); }
  ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(size)), 0);  // sparse
  struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

TEST_F(CacheTest, PruneKeepsUnderLimitOldestFirst) {
  fs::path dir = root() / "enhanced";
  fs::create_directories(dir);
  const uint64_t GiB = 1ull << 30;
  make_sized(dir / "a.flac", 2 * GiB, 1000);
  make_sized(dir / "b.flac", 1 * GiB, 2000);
  make_sized(dir / "c.flac", 1 * GiB, 3000);
  make_sized(dir / "x.1234.part.flac", 5 * GiB, 10);  // never counted or deleted
  make_sized(dir / "y.FLAC", 5 * GiB, 10);
  // a, b and c add up to 2 + 1 + 1 = 4 GiB. Counting either of the 5 GiB files, a partial and an
  // upper-case extension, would push the total over.
  prune_cache(dir, 4 * GiB, dir / "c.flac");  // exactly 4 GiB: untouched
  EXPECT_TRUE(fs::exists(dir / "a.flac"));
  make_sized(dir / "d.flac", 1, 4000);  // one byte more
  prune_cache(dir, 4 * GiB, dir / "d.flac");
  // Dropping a, the oldest, brings 4 GiB + 1 byte down to 2 GiB + 1 byte, so pruning stops before
  // b.
  EXPECT_FALSE(fs::exists(dir / "a.flac"));
  EXPECT_TRUE(fs::exists(dir / "b.flac"));
  // `keep` alone over the limit: everything else goes, keep stays.
  prune_cache(dir, 1, dir / "b.flac");
  EXPECT_TRUE(fs::exists(dir / "b.flac"));
  EXPECT_FALSE(fs::exists(dir / "c.flac"));
  // d's single byte would fit the limit by itself, but b's 1 GiB still counts towards the total
  // although b may not be deleted.
  EXPECT_FALSE(fs::exists(dir / "d.flac"));
  EXPECT_TRUE(fs::exists(dir / "x.1234.part.flac"));
  EXPECT_TRUE(fs::exists(dir / "y.FLAC"));
}

TEST(Polish, FilterChainsAndLoudness) {
  Cleanup hum60{false, Strength::Light, Hum::Hz60, false, false};
  EXPECT_EQ(polish_filters(hum60, false, 0),
            "aresample=48000,bandreject=f=60:t=q:w=12,bandreject=f=120:t=q:w=12,bandreject=f=180:t=q:w=12,"
            "bandreject=f=240:t=q:w=12,bandreject=f=300:t=q:w=12,bandreject=f=360:t=q:w=12");
  Cleanup boost{false, Strength::Light, Hum::Off, true, false};
  EXPECT_EQ(polish_filters(boost, false, 0),
            "aresample=48000,highpass=f=80:p=2,equalizer=f=4000:t=q:w=0.9:g=3,"
            "acompressor=threshold=0.1:ratio=3:attack=8:release=150:knee=4:makeup=1.6,deesser=i=0.4:m=0.5:f=0.5,"
            "alimiter=limit=0.95:attack=5:release=50:level=false:latency=true");
  Cleanup loud{false, Strength::Light, Hum::Off, false, true};
  EXPECT_EQ(polish_filters(loud, false, 0), "aresample=48000");  // the measurement chain
  EXPECT_EQ(polish_filters(loud, true, -8.8),
            "aresample=48000,volume=-8.80dB,alimiter=limit=0.84:attack=5:release=50:level=false:latency=true");
  // The first 16 characters are "aresample=48000,"; the gain after them is rounded to two
  // decimals.
  EXPECT_EQ(polish_filters(loud, true, 3.456).substr(16, 13), "volume=3.46dB");

  // The gain is -14 minus the measured loudness, held between -30 and 24: -23 gives 9, -50 would
  // give 36 and is cut to 24, and 20 would give -34 and is cut to -30. Anything below -70 or not
  // finite gets 0, so near silence is not blown up.
  struct G {
    double measured, gain;
  } gains[] = {{-23.0, 9.0}, {-70.0, 24.0}, {-70.01, 0.0},  {-5.2, -8.8},
               {20, -30},    {-50, 24},     {-INFINITY, 0}, {NAN, 0}};
  for (auto g : gains) EXPECT_NEAR(loudness_gain(g.measured), g.gain, 1e-9) << g.measured;

  // The last object in the log counts, so the -1 in the first is passed over. The value must be a
  // quoted string, as the unquoted -23.0 further down shows.
  EXPECT_EQ(parse_loudnorm("x {\"input_i\" : \"-1\"} y {\n\"input_i\" : \"-23.00\",\n\"input_tp\" : \"-1\"\n}\n"),
            -23.0);
  // Negative infinity is a valid reading here, and loudness_gain turns it into no change.
  EXPECT_EQ(parse_loudnorm("{\"input_i\" : \"-inf\"}"), -INFINITY);
  EXPECT_FALSE(parse_loudnorm("{\"input_i\" : -23.0}"));
  EXPECT_FALSE(parse_loudnorm("no object here"));
  EXPECT_FALSE(parse_loudnorm("{ unterminated"));

  // The newline at the end does not count as an empty fifth line, and the lines are joined by
  // spaces.
  EXPECT_EQ(log_tail("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 4), "7 8 9 10");
  EXPECT_EQ(log_tail("a\r\nb", 4), "a b");
  EXPECT_EQ(log_tail("", 4), "");
}
