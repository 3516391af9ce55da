#pragma once
// A fresh data folder for speech tests whose model and detector downloads go
// to a loopback server instead of the public hosts.

#include <filesystem>

#include "support/http_server.h"
#include "support/support.h"

namespace morvela::test {

class SpeechEnv : public IsolatedEnv {
 protected:
  HttpServer srv;
  void SetUp() override {
    env_overrides["MORVELA_MODEL_HOST"] = srv.url() + "/m/";
    env_overrides["MORVELA_VAD_MODEL_URL"] = srv.url() + "/vad/ggml-silero-v6.2.0.bin";
    IsolatedEnv::SetUp();
  }
  std::filesystem::path models() const { return data_dir() / "models"; }
};

}  // namespace morvela::test
