#pragma once
// Local files for the page by path: a loopback HTTP server, because WebKitGTK's
// media player cannot load from a custom scheme. It listens on 127.0.0.1 on an
// ephemeral port, on a thread of its own, and serves GET/HEAD of regular files
// only, under an unguessable token drawn once per launch; Range requests are
// answered with 206. Cross-origin reads (canvas, fonts) are allowed for the
// application's origin only.
#include <string>
#include <thread>

#include "common/result.h"

namespace morvela::gui {

class MediaServer {
 public:
  MediaServer() = default;
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Starts listening; `allowed_origin` is the page's origin.
  Status start(const std::string& allowed_origin);
  // "http://127.0.0.1:PORT/TOKEN" (no trailing slash).
  const std::string& base_url() const { return base_; }

  struct State;  // shared with the server thread

 private:
  State* state_ = nullptr;
  std::thread thread_;
  std::string base_;
};

}  // namespace morvela::gui
