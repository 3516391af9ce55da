// The model list, deletion, the models folder, and downloads from a loopback
// model host.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "speech/speech_env.h"

using namespace morvela;
using namespace morvela::test;

namespace {

// Runs the model commands in a harness process and checks the answer, the bytes on disk and the
// progress events on stderr. Download bodies come from model_body, because a finished download is
// installed only if it reads as a Whisper model, while files planted with write_file may hold any
// bytes. Replies are set up on srv before the command starts, and its request count then shows
// whether the network was used at all. events_in picks the progress payloads out of stderr, and
// leftovers looks for partial files in the models folder.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Appends the value's four bytes in host order, which matches the file layout on a little-endian
// machine.
void put_i32(std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// A model file whisper.cpp can read, of about `size` bytes (at least 64 KiB):
// tiny sizes, the 80 mel filters, no tensors, and a vocabulary of padding.
std::string model_body(size_t size) {
  std::string b = "lmgg";  // the GGML magic, little-endian
  // The magic takes bytes 0 to 3 and these eleven fields 4 bytes each, so the last one starts at
  // byte 44. DownloadFailuresLeaveNothingBehind overwrites that byte, so adding or reordering
  // fields here means changing its index too.
  for (int v : {16, 4, 8, 1, 1, 4, 8, 1, 1, 80, 0}) put_i32(b, v);
  put_i32(b, 80);
  put_i32(b, 201);
  // The table must hold exactly the 80 by 201 floats announced just above, or the reader would
  // take the vocabulary count from the wrong place.
  b.append(80 * 201 * 4, '\0');
  const size_t token = 1000;
  // Header and filters take 64376 bytes, the count 4 more, and each token 1004 with its length.
  // The division rounds down: 200 KiB is 204800, and 140420 / 1004 gives 139 tokens and a body of
  // 203936 bytes, so tests compare with body.size() and not with the size asked for. The
  // comparison keeps the unsigned subtraction from wrapping when size is too small.
  const size_t tokens = size > b.size() + 4 ? (size - b.size() - 4) / (token + 4) : 0;
  put_i32(b, static_cast<int32_t>(tokens));
  for (size_t i = 0; i < tokens; i++) {
    put_i32(b, static_cast<int32_t>(token));
    b.append(token, static_cast<char>('a' + i % 26));
  }
  return b;
}

std::vector<json> events_in(const std::string& err) {
  std::vector<json> out;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '{') continue;
    // With exceptions turned off, a line that starts with a brace but is not JSON comes back
    // discarded instead of ending the test. One that does parse is an object, which value() needs.
    json v = json::parse(line, nullptr, false);
    if (!v.is_discarded() && v.value("event", "") == "model-download-progress") out.push_back(v["payload"]);
  }
  return out;
}

class ModelsTest : public SpeechEnv {
 protected:
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code makes a missing models folder count as empty instead of throwing.
    for (auto& e : fs::directory_iterator(models(), ec)) {
      std::string n = e.path().filename().string();
      if (n.ends_with(".tmp") || n.ends_with(".part")) out.push_back(n);
    }
    return out;
  }
};

}  // namespace

TEST_F(ModelsTest, ListOnAnEmptyDataFolder) {
  auto r = invoke("get_installed_models");
  ASSERT_TRUE(r.ok()) << r.out << r.err;
  EXPECT_TRUE(fs::is_directory(models()));
  std::vector<std::string> names;
  for (auto& m : r.answer) {
    names.push_back(m["name"]);
    EXPECT_FALSE(m["is_installed"].get<bool>());
    EXPECT_TRUE(m["file_size_bytes"].is_null());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tiny", "base", "small", "medium", "large-v3-turbo", "large-v3"}));
  // json keeps its keys sorted, so this dump is alphabetical and checks the values. The order on
  // the wire can only be seen in the raw output.
  EXPECT_EQ(r.answer[0].dump(),
            "{\"display_name\":\"Tiny (~75 MB)\",\"download_url\":\"" + srv.url() +
                "/m/ggml-tiny.bin\",\"file_size_bytes\":null,\"is_installed\":false,\"name\":\"tiny\",\"size_mb\":75}");
  // Keys in declaration order on the wire.
  EXPECT_EQ(r.out.substr(0, 30), "[{\"name\":\"tiny\",\"display_name\"");
  EXPECT_EQ(r.answer[4]["size_mb"], 1624);

  auto dir = invoke("get_models_directory");
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.answer.get<std::string>(), models().string());
}

TEST_F(ModelsTest, InstalledAndPreinstalledModels) {
  // The harness is copied into an app folder of its own, so that bundled models can lie in
  // binaries/models beside the executable. The calls below pass this exe for that reason.
  std::string exe = harness_copy_in(root() / "app");
  fs::path bundled = root() / "app" / "binaries" / "models";
  // The contents only need different lengths: 10, 7 and 3 below show which copy was found, and 9
  // would mean that the bundled small model had been taken.
  write_file(models() / "ggml-tiny.bin", "0123456789");
  write_file(bundled / "ggml-base.bin", "1234567");
  write_file(models() / "ggml-small.bin", "abc");
  write_file(bundled / "ggml-small.bin", "abcdefghi");
  write_file(models() / "ggml-medium.tmp", "partial");
  write_file(models() / "ggml-custom.bin", "x");

  auto r = invoke("get_installed_models", json::object(), exe);
  ASSERT_TRUE(r.ok()) << r.out;
  std::map<std::string, json> by;
  for (auto& m : r.answer) by[m["name"]] = m;
  EXPECT_EQ(by["tiny"]["file_size_bytes"], 10);
  EXPECT_EQ(by["base"]["file_size_bytes"], 7);
  EXPECT_EQ(by["small"]["file_size_bytes"], 3);  // the models folder's copy wins
  EXPECT_FALSE(by["medium"]["is_installed"].get<bool>());
  // Neither the .tmp file nor the custom model adds an entry; the list stays at the six known
  // names.
  EXPECT_EQ(r.answer.size(), 6u);

  struct Case {
    std::string name;
    bool ok;
    std::string answer;
  } cases[] = {
      {"tiny", true, "Model tiny deleted successfully"},
      {"tiny", false, "Model tiny is not installed"},
      {"base", false, "Model base is not installed"},  // preinstalled copies are never deleted
      {"custom", true, "Model custom deleted successfully"},
      {"../models/ggml-small", false, "Model ../models/ggml-small is not installed"},
      {"..", false, "Model .. is not installed"},
  };
  // The cases run in order on the same files: the second tiny case needs the first to have removed
  // its file.
  for (const auto& c : cases) {
    auto d = invoke("delete_whisper_model", {{"modelName", c.name}}, exe);
    EXPECT_EQ(d.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? d.answer.get<std::string>() : d.error_message(), c.answer);
  }
  EXPECT_TRUE(fs::exists(bundled / "ggml-base.bin"));
  // No case names small directly, so its file would be gone only if the name with ../ in it had
  // been followed as a path.
  EXPECT_TRUE(fs::exists(models() / "ggml-small.bin"));
  EXPECT_FALSE(fs::exists(models() / "ggml-tiny.bin"));

  auto missing = invoke("delete_whisper_model", json::object(), exe);
  EXPECT_EQ(missing.error_message(),
            "invalid args `modelName` for command `delete_whisper_model`: command delete_whisper_model missing "
            "required key modelName");
}

TEST_F(ModelsTest, ModelsFolderCannotBeMade) {
  // A file where the data folder should be.
  fs::remove_all(data_dir());
  // No folder can be created beneath a regular file, so this fails for root as well, which taking
  // away write permission would not.
  write_file(data_dir(), "not a folder");
  auto r = invoke("get_models_directory");
  ASSERT_FALSE(r.ok());
  // rfind from position 0 can match only at the start, so the prefix is checked and the text after
  // it is left open.
  EXPECT_EQ(r.error_message().rfind("Failed to create models directory: ", 0), 0u) << r.error_message();
}

TEST_F(ModelsTest, DownloadReportsProgressAndInstalls) {
  std::string body = model_body(600 * 1024);
  srv.push({200, {{"Content-Type", "application/octet-stream"}}, body});
  auto r = invoke("download_whisper_model", {{"modelName", "tiny"}});
  ASSERT_TRUE(r.ok()) << r.out;
  EXPECT_EQ(r.answer, "Model tiny downloaded successfully");
  ASSERT_EQ(srv.request_count(), 1u);
  EXPECT_EQ(srv.requests()[0].path(), "/m/ggml-tiny.bin");
  auto events = events_in(r.err);
  ASSERT_FALSE(events.empty());
  // Starting at 0 with a strict comparison, an event for zero bytes or two events with the same
  // count would fail.
  uint64_t last = 0;
  for (auto& e : events) {
    EXPECT_EQ(e.dump().substr(0, 14), "{\"downloaded\":");
    EXPECT_EQ(e["model"], "tiny");
    EXPECT_EQ(e["total"], body.size());
    EXPECT_GT(e["downloaded"].get<uint64_t>(), last);
    last = e["downloaded"];
  }
  EXPECT_EQ(events.back()["progress"], 100);
  EXPECT_EQ(events.back()["downloaded"], body.size());
  EXPECT_EQ(fs::file_size(models() / "ggml-tiny.bin"), body.size());
  EXPECT_TRUE(leftovers().empty());

  // Installed now: no request, no event.
  auto again = invoke("download_whisper_model", {{"modelName", "tiny"}});
  EXPECT_EQ(again.answer, "Model tiny is already installed");
  EXPECT_TRUE(events_in(again.err).empty());
  EXPECT_EQ(srv.request_count(), 1u);
}

TEST_F(ModelsTest, DownloadRefusals) {
  // custom is not a name that can be downloaded, yet its file is present, so the first case passes
  // only if the installed check comes before the name check.
  write_file(models() / "ggml-custom.bin", "x");
  struct Case {
    std::string name;
    bool ok;
    std::string answer;
  } cases[] = {
      {"custom", true, "Model custom is already installed"},
      {"huge", false, "Unknown model: huge"},
      {"Tiny", false, "Unknown model: Tiny"},
      {"../../evil", false, "Unknown model: ../../evil"},
  };
  for (const auto& c : cases) {
    auto r = invoke("download_whisper_model", {{"modelName", c.name}});
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? r.answer.get<std::string>() : r.error_message(), c.answer);
  }
  // No reply was queued for these cases, as each must be answered before a request goes out.
  EXPECT_EQ(srv.request_count(), 0u);
}

TEST_F(ModelsTest, DownloadFailuresLeaveNothingBehind) {
  std::string body = model_body(200 * 1024);
  HttpReply cut{200, {}, body};
  // The body breaks off after 51200 of its 203936 bytes, so this failure comes when part of the
  // file has already been received.
  cut.truncate_body_at = 50 * 1024;
  struct Case {
    HttpReply reply;
    std::string prefix;
  };
  std::vector<Case> cases = {
      {HttpReply{404, {}, "no such file"}, "Download failed with status: 404 Not Found"},
      {HttpReply{301, {}, ""}, "Download failed with status: 301 Moved Permanently"},
      {cut, "Download error: "},
  };
  // Damaged downloads: never installed.
  std::string bad_type = model_body(100 * 1024);
  bad_type[44] = 5;  // the weight-type field, a type whisper.cpp does not know
  // The magic is right, but each 4-byte field after it reads as 0x7f7f7f7f, about 2.1 billion, so
  // the check must turn down absurd sizes without crashing on them.
  std::string garbage = "lmgg" + std::string(100 * 1024, '\x7f');
  for (const auto& b : {std::string("<html>not a model</html>"), bad_type, garbage})
    cases.push_back({HttpReply{200, {}, b}, "Download error: the downloaded file is not a readable Whisper model"});
  // The cases all ask for base: had one been installed, the next would be told so and would leave
  // its queued reply unused.
  for (const auto& c : cases) {
    srv.push(c.reply);
    auto r = invoke("download_whisper_model", {{"modelName", "base"}});
    ASSERT_EQ(r.status, 1) << c.prefix << r.err;  // refused, not crashed
    EXPECT_EQ(r.error_message().rfind(c.prefix, 0), 0u) << r.error_message();
    EXPECT_FALSE(fs::exists(models() / "ggml-base.bin"));
    EXPECT_TRUE(leftovers().empty()) << c.prefix;
  }
  // A 404 sends no progress event.
  srv.push(HttpReply{404, {}, ""});
  EXPECT_TRUE(events_in(invoke("download_whisper_model", {{"modelName", "base"}}).err).empty());
}

// A body that stops arriving is given up after the stall limit (a second
// here), with nothing installed; the next try starts over and completes.
TEST_F(ModelsTest, AStalledDownloadGivesUpAndTheNextTryWorks) {
  std::string body = model_body(200 * 1024);
  HttpReply silent{200, {}, body};
  // Some data arrives before the silence, which is why the stalled run has progress events
  // although it fails.
  silent.silent_after = 50 * 1024;
  srv.push(silent);
  srv.push(HttpReply{200, {}, body});
  setenv("MORVELA_NETWORK_STALL_SECS", "1", 1);
  auto stalled = invoke("download_whisper_model", {{"modelName", "base"}});
  auto again = invoke("download_whisper_model", {{"modelName", "base"}});
  // Unset before the first ASSERT, which returns from the test on failure and would leave the
  // one-second limit in place for later tests.
  unsetenv("MORVELA_NETWORK_STALL_SECS");
  ASSERT_EQ(stalled.status, 1) << stalled.err;
  EXPECT_EQ(stalled.error_message(),
            "The connection stalled: nothing arrived for 1 s. Check your connection and try again.");
  EXPECT_FALSE(events_in(stalled.err).empty());
  ASSERT_TRUE(again.ok()) << again.out;
  EXPECT_EQ(again.answer, "Model base downloaded successfully");
  EXPECT_EQ(fs::file_size(models() / "ggml-base.bin"), body.size());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ModelsTest, UnreachableHost) {
  env_overrides.clear();
  // Nothing normally listens on port 1, so the connection itself fails. That gives the prefix
  // "Download failed: ", where a body that breaks off gives "Download error: ".
  setenv("MORVELA_MODEL_HOST", "http://127.0.0.1:1/m/", 1);
  auto r = invoke("download_whisper_model", {{"modelName", "tiny"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_message().rfind("Download failed: ", 0), 0u) << r.error_message();
}

// A body without an announced length: served by hand (Connection: close).
TEST_F(ModelsTest, DownloadWithoutAnnouncedLength) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks the system for a free one; getsockname then writes the chosen
  // port into addr, and the URL is built from it.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(fd, 1);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string body = model_body(100 * 1024);
  // The socket is already listening, so the client may connect before this thread reaches accept.
  // The lambda uses fd and body by reference, so both must stay alive until the join.
  std::thread server([&] {
    int c = ::accept(fd, nullptr, nullptr);
    char buf[4096];
    std::string req;
    // A request can arrive in pieces, so reading goes on until the blank line that ends the
    // headers.
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    // With no Content-Length, closing the socket is what marks the end of the body.
    std::string out = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    ssize_t ignored = ::write(c, out.data(), out.size());
    (void)ignored;
    ::close(c);
  });
  setenv("MORVELA_MODEL_HOST", ("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/").c_str(), 1);
  auto r = invoke("download_whisper_model", {{"modelName", "small"}});
  // Joined before the next ASSERT, because leaving the test with a joinable thread would call
  // std::terminate.
  server.join();
  ::close(fd);
  ASSERT_TRUE(r.ok()) << r.out;
  auto events = events_in(r.err);
  ASSERT_FALSE(events.empty());
  // Without a length there is no percentage to work out: total and progress are 0 even in the last
  // event, while downloaded still counts the bytes.
  for (auto& e : events) {
    EXPECT_EQ(e["total"], 0);
    EXPECT_EQ(e["progress"], 0);
  }
  EXPECT_EQ(events.back()["downloaded"], body.size());
  EXPECT_EQ(fs::file_size(models() / "ggml-small.bin"), body.size());
}

TEST_F(ModelsTest, TwoDownloadsOfOneModelAtOnce) {
  std::string body = model_body(300 * 1024);
  // The 300 ms delay keeps the first download open while the second command starts. A handler
  // answers every request, so a second download would show up in the request count.
  srv.set_handler([&](const HttpRecorded&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return HttpReply{200, {}, body};
  });
  auto lines = invoke_script({
      {{"cmd", "download_whisper_model"}, {"args", {{"modelName", "tiny"}}}, {"id", "a"}, {"await", false}},
      {{"cmd", "download_whisper_model"}, {"args", {{"modelName", "tiny"}}}, {"id", "b"}, {"await", false}},
      {{"wait", "all"}},
  });
  std::vector<std::string> answers;
  for (auto& l : lines)
    if (l.contains("id"))
      answers.push_back(l.contains("ok") ? l["ok"].get<std::string>() : "error: " + l["error"].get<std::string>());
  // Which call finishes first is not fixed, so the answers are sorted before they are compared.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers,
            (std::vector<std::string>{"Model tiny downloaded successfully", "Model tiny is already installed"}));
  // One request means that the second call waited for the first and then found its file.
  EXPECT_EQ(srv.request_count(), 1u);
  EXPECT_EQ(fs::file_size(models() / "ggml-tiny.bin"), body.size());
  EXPECT_TRUE(leftovers().empty());
}
