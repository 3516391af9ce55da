/*
 * Runs the enhance_audio command against a local HTTP server to check how the voice model archive
 * is fetched, verified and kept. A test builds a small archive, queues the server's reply, passes
 * the address and the expected digest through environment variables, then reads the command's
 * answer and the models folder. configure() has to come before clean(), which starts the command.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/digest.h"
#include "support/http_server.h"
#include "support/support.h"

using namespace morvela;
using morvela::test::HttpReply;
using morvela::test::HttpServer;
using morvela::test::IsolatedEnv;
namespace fs = std::filesystem;

namespace {

// A model archive in the published layout, made with Python's tarfile.
std::string make_archive(const fs::path& dir) {
  fs::path out = dir / "DeepFilterNet3_onnx.tar.gz";
  std::string py =
      "import io,sys,tarfile\n"
      "t=tarfile.open(sys.argv[1],'w:gz')\n"
      "for n,d in [('export/enc.onnx',b'x'*2000),('export/erb_dec.onnx',b'y'*2000),('export/df_dec.onnx',b'z'*2000),"
      "('export/config.ini',b'[df]\\nsr = 48000\\nfft_size = 960\\nhop_size = 480\\ndf_lookahead = 2\\n"
      "[deepfilternet]\\nconv_lookahead = 2\\n'),('export/version.txt',b'3')]:\n"
      "  i=tarfile.TarInfo(n);i.size=len(d);t.addfile(i,io.BytesIO(d))\n"
      "t.close()\n";
  // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function with a
  // result; after a failure the test goes on. The gzip header carries a time stamp, so callers
  // hash the returned bytes instead of relying on a fixed digest.
  EXPECT_EQ(test::run({"python3", "-c", py, out.string()}), 0);
  std::ifstream f(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

fs::path tone(const fs::path& dir) {
  fs::path out = dir / "tone.wav";
  EXPECT_EQ(test::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=300:duration=1:sample_rate=48000", out.string()}),
            0);
  return out;
}

}  // namespace

class VoiceModelArchive : public IsolatedEnv {
 protected:
  void configure(const std::string& url, const std::string& digest) {
    setenv("MORVELA_VOICE_MODEL_URL", url.c_str(), 1);
    setenv("MORVELA_VOICE_MODEL_SHA256", digest.c_str(), 1);
  }
  // The variables belong to the whole process and would otherwise reach tests that run later.
  void TearDown() override {
    unsetenv("MORVELA_VOICE_MODEL_URL");
    unsetenv("MORVELA_VOICE_MODEL_SHA256");
    IsolatedEnv::TearDown();
  }
  // Takes the line with an id as the answer, which stays null if there is none, and copies the
  // payloads of download events to `events` when given.
  json clean(const fs::path& clip, std::vector<json>* events = nullptr) {
    auto lines = test::invoke_script(
        {{{"cmd", "enhance_audio"},
          {"id", "a"},
          {"args", {{"path", clip.string()}, {"cleanup", {{"enhance", true}, {"strength", "light"}}}}}}});
    json answer;
    for (auto& l : lines) {
      if (l.contains("id")) answer = l;
      if (events && l.contains("event") && l["payload"]["stage"] == "download") events->push_back(l["payload"]);
    }
    return answer;
  }
  fs::path archive() const { return data_dir() / "models" / "DeepFilterNet3_onnx.tar.gz"; }
  // Lists whatever lies in the folder, so a leftover temporary file counts too. The exists check
  // matters because directory_iterator throws on a missing folder.
  std::vector<fs::path> model_files() const {
    std::vector<fs::path> out;
    if (fs::exists(data_dir() / "models"))
      for (auto& e : fs::directory_iterator(data_dir() / "models")) out.push_back(e.path());
    return out;
  }
};

TEST_F(VoiceModelArchive, DownloadsOnceVerifiesAndReportsProgress) {
  std::string body = make_archive(root());
  HttpServer srv;
  srv.push(HttpReply{200, {{"Content-Type", "application/gzip"}}, body});
  configure(srv.url() + "/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
  fs::path clip = tone(root());
  std::vector<json> events;
  json a = clean(clip, &events);
  ASSERT_TRUE(a.contains("ok")) << a.dump();
  ASSERT_TRUE(fs::is_regular_file(archive()));
  EXPECT_EQ(model_files().size(), 1u);  // no temporary file left
  ASSERT_FALSE(events.empty());
  double last = 0;
  for (auto& e : events) {
    // The first event may start anywhere from 0; a later one must be at least 2 points above the
    // one before, so 0, 2, 5 passes and 0, 1 does not.
    EXPECT_GE(e["percent"].get<double>() - last, e == events.front() ? 0.0 : 2.0);
    last = e["percent"];
  }
  EXPECT_EQ(srv.requests().size(), 1u);
  // A second clean-up with other options finds the archive: no request.
  fs::remove_all(cache_dir());
  // The request is the same as before, but with the cache folder gone no stored result can answer
  // it. The archive lies under the data folder and survives.
  ASSERT_TRUE(clean(clip).contains("ok"));
  EXPECT_EQ(srv.requests().size(), 1u);
}

// The blocks share one models folder, so an archive left by one could spare the next its download
// and hide the failure it sets up.
TEST_F(VoiceModelArchive, FailuresLeaveNothingBehind) {
  std::string body = make_archive(root());
  fs::path clip = tone(root());
  {
    HttpServer srv;
    std::string damaged = body;
    // Flipping one bit keeps the length, so it takes the digest to notice the damage.
    damaged[damaged.size() / 2] ^= 1;
    srv.push(HttpReply{200, {}, damaged});
    configure(srv.url() + "/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
    EXPECT_EQ(clean(clip)["error"], "The downloaded voice model is damaged. Try again.");
    EXPECT_TRUE(model_files().empty());
  }
  {
    HttpServer srv;
    srv.push(HttpReply{404, {}, "not here"});
    configure(srv.url() + "/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
    std::string e = clean(clip)["error"];
    // rfind with position 0 is a starts-with test; the detail after the colon is left open.
    EXPECT_EQ(e.rfind("The voice model could not be downloaded: ", 0), 0u) << e;
    EXPECT_TRUE(model_files().empty());
  }
  {
    HttpServer srv;
    HttpReply cut{200, {}, body};
    cut.truncate_body_at = body.size() / 2;
    srv.push(cut);
    configure(srv.url() + "/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
    std::string e = clean(clip)["error"];
    EXPECT_EQ(e.rfind("The voice model download was interrupted: ", 0), 0u) << e;
    EXPECT_TRUE(model_files().empty());
  }
  {
    // Falls silent part-way: given up after the stall limit, a second here.
    HttpServer srv;
    HttpReply silent{200, {}, body};
    silent.silent_after = body.size() / 2;
    srv.push(silent);
    configure(srv.url() + "/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
    setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
    json stalled = clean(clip);
    // Unset at once, so the one-second limit holds for this clean-up alone.
    unsetenv("MORVELA_NETWORK_STALL_SECS");
    EXPECT_EQ(stalled["error"],
              "The connection stalled: nothing arrived for 1 s. Check your connection and try again.");
    EXPECT_TRUE(model_files().empty());
  }
  // Only https (or this machine) is ever fetched.
  configure("http://example.invalid/DeepFilterNet3_onnx.tar.gz", sha256_hex(body));
  std::string e = clean(clip)["error"];
  EXPECT_EQ(e.rfind("The voice model could not be downloaded: ", 0), 0u) << e;
}
