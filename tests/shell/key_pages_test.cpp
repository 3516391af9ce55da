// The desktop opener takes only the providers' key-page addresses, each as
// one argument to the opener program; anything else starts nothing.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/opener.h"
#include "platform/runtime.h"
#include "support/support.h"

namespace morvela {
namespace {

namespace fs = std::filesystem;

class KeyPages : public test::IsolatedEnv {
 protected:
  void SetUp() override {
    // The stand-in opener appends its arguments, one per line, to a log.
    bin = fs::temp_directory_path() / ("key-pages-bin-" + std::to_string(::getpid()));
    fs::create_directories(bin);
    log = bin / "opened.txt";
    // The argument count precedes the arguments: one address logs "1" and then itself, while an
    // address split in two would log "2" first.
    test::write_script(bin / "xdg-open", "printf '%s\\n' \"$#\" \"$@\" >> \"" + log.string() + "\"\n");
    env_overrides["PATH"] = bin.string() + ":" + std::getenv("PATH");
    IsolatedEnv::SetUp();
  }
  void TearDown() override {
    IsolatedEnv::TearDown();
    fs::remove_all(bin);
  }
  // Waits for the runtime to fall idle before reading, since the log may still be in writing. An
  // absent log reads as "".
  std::string opened() {
    while (Runtime::instance().busy() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path bin, log;
};

TEST_F(KeyPages, OpensEachListedPageAsOneArgument) {
  std::string expected;
  for (auto page : opener::kKeyPages) {
    auto r = opener::open_key_page(std::string(page));
    ASSERT_TRUE(r.ok()) << r.error();
    // The log is appended to, so the expected text grows with the loop.
    expected += "1\n" + std::string(page) + "\n";
    EXPECT_EQ(opened(), expected);
  }
}

TEST_F(KeyPages, RefusesEveryOtherAddress) {
  for (const char* url :
       {"", "https://console.groq.com/keys/", "https://console.groq.com/keys?next=x", " https://console.groq.com/keys",
        "HTTPS://CONSOLE.GROQ.COM/KEYS", "https://console.groq.com/keys\n--help", "http://console.deepgram.com/",
        "https://console.deepgram.com", "file:///etc/passwd", "morvela://app/index.html",
        "https://example.com/;xdg-open"}) {
    SCOPED_TRACE(url);
    auto r = opener::open_key_page(url);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Not a key page address");
  }
  EXPECT_EQ(opened(), "");
  // Needed besides the empty text, because opened() can't tell an empty log from an absent one.
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace morvela
