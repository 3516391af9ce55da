#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace morvela {

namespace {

struct Default {
  const char* name;
  const char* value;
};

// Production values are https; an empty value means "not configured".
constexpr Default kDefaults[] = {
    // Usage reports: no service configured, so events are queued and never sent.
    {"REPORT_URL", ""},
    // Speech models and the voice-activity model (whisper.cpp's published files).
    {"MODEL_HOST", "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/"},
    {"VAD_MODEL_URL", "https://huggingface.co/ggml-org/whisper-vad/resolve/main/ggml-silero-v6.2.0.bin"},
    // whisper.cpp's library, found where the dynamic loader looks, or a path.
    {"WHISPER_LIBRARY", "libwhisper.so.1"},
    // Cloud transcription and chat-completion providers.
    {"DEEPGRAM_HOST", "https://api.deepgram.com"},
    {"OPENAI_HOST", "https://api.openai.com"},
    {"GROQ_HOST", "https://api.groq.com"},
    {"GEMINI_HOST", "https://generativelanguage.googleapis.com"},
    // Voice clean-up model archive and its digest.
    {"VOICE_MODEL_URL", ""},
    {"VOICE_MODEL_SHA256", ""},
    // Time limit, in seconds, of one hardware-encoder test run.
    {"ENCODER_TEST_TIMEOUT_SECS", "20"},
    // Seconds a network transfer may go without a byte moving before it is
    // given up (no limit on the total time of a transfer that keeps moving).
    {"NETWORK_STALL_SECS", "60"},
    // Seconds a provider may take, once a request has been sent whole, to
    // start its answer: it computes a transcription or a long chat answer
    // before it sends anything.
    {"NETWORK_ANSWER_SECS", "600"},
    // "1": a plain-http request sent through the system's proxy goes through
    // a tunnel, as an https one always does; otherwise the proxy forwards
    // it. Tests set it: their loopback stand-ins for providers speak no TLS.
    {"NETWORK_PROXY_TUNNEL", ""},
};

std::map<std::string, std::string, std::less<>>& table() {
  static std::map<std::string, std::string, std::less<>> t;
  return t;
}
std::once_flag loaded;

}  // namespace

void load_settings() {
  std::call_once(loaded, [] {
    auto& t = table();
    for (const auto& d : kDefaults) {
      std::string env = std::string("MORVELA_") + d.name;
      const char* v = std::getenv(env.c_str());
      t.emplace(d.name, v ? std::string(v) : std::string(d.value));
    }
  });
}

const std::string& setting(std::string_view name) {
  load_settings();
  auto& t = table();
  auto it = t.find(name);
  if (it == t.end()) {
    std::fprintf(stderr, "unknown setting %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return it->second;
}

}  // namespace morvela
