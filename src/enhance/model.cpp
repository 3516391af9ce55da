#include "enhance/model.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "common/digest.h"
#include "common/log.h"
#include "common/text.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/save_file.h"
#include "platform/settings.h"
#include "speech/models_dir.h"

namespace morvela::enhance {

namespace fs = std::filesystem;

namespace {

// Memory reserved in advance is capped whatever length is announced, and a
// body larger than this is refused: the published archive is far smaller.
constexpr size_t kMaxReserve = 64u << 20;
constexpr size_t kMaxArchive = 1u << 30;

bool address_allowed(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  // Plain http only to this machine (tests stand in for the host on loopback).
  for (const char* local : {"http://127.", "http://localhost:", "http://localhost/", "http://[::1]"})
    if (url.rfind(local, 0) == 0) return true;
  return false;
}

}  // namespace

Result<std::optional<fs::path>> ensure_model(const Progress& progress) {
  TRY(fs::path dir, get_models_dir());
  fs::path archive = dir / kVoiceArchiveName;
  std::error_code ec;
  if (fs::is_regular_file(archive, ec)) return std::optional<fs::path>(archive);
  const std::string& url = setting("VOICE_MODEL_URL");
  const std::string& digest = setting("VOICE_MODEL_SHA256");
  if (url.empty() || digest.empty()) return std::optional<fs::path>();
  if (!address_allowed(url)) return Err("The voice model could not be downloaded: the address must use https");

  http::Request req;
  req.method = "GET";
  req.url = url;
  req.connect_timeout_secs = 20;
  std::string buffer;
  uint64_t total = 0;
  double last = -1.0;
  long status = 0;
  bool too_large = false;
  auto r = http::stream(
      req,
      [&](long st, const std::map<std::string, std::string>& headers) {
        status = st;
        auto it = headers.find("content-length");
        if (it != headers.end()) {
          auto v = parse_f64(it->second);
          if (v && *v > 0) total = static_cast<uint64_t>(*v);
        }
        buffer.reserve(static_cast<size_t>(std::min<uint64_t>(total, kMaxReserve)));
      },
      [&](const char* data, size_t len) {
        if (status >= 400) return true;  // error bodies are read and dropped
        if (buffer.size() + len > kMaxArchive) {
          too_large = true;
          return false;
        }
        buffer.append(data, len);
        if (total > 0) {
          double pct = std::min(static_cast<double>(buffer.size()) / static_cast<double>(total) * 100.0, 100.0);
          if (pct - last >= 2.0) {
            last = pct;
            if (progress) progress(pct);
          }
        }
        return true;
      });
  if (too_large) return Err("The voice model download was interrupted: the file is larger than any voice model");
  if (!r.ok()) {
    if (http::is_stall(r.error())) return Err(r.error());
    if (status == 0) return Err("The voice model could not be downloaded: " + r.error());
    return Err("The voice model download was interrupted: " + r.error());
  }
  if (status >= 400 && status <= 599)
    return Err("The voice model could not be downloaded: HTTP status " + http::status_line(status));
  if (sha256_hex(buffer) != digest) return Err("The downloaded voice model is damaged. Try again.");
  // Each download has a temporary file of its own, so two clean-ups fetching
  // the archive at once never write into one file.
  fs::path part = dir / ("DeepFilterNet3_onnx.tar." + new_uuid() + ".part");
  if (auto saved = files::replace_file(archive, part, buffer); !saved.ok()) {
    std::error_code ignore;
    fs::remove(part, ignore);
    return saved.err();
  }
  log::info("Downloaded DeepFilterNet model to " + path_text(archive));
  return std::optional<fs::path>(archive);
}

}  // namespace morvela::enhance
