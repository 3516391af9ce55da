#include "speech/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "common/log.h"
#include "common/text.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/save_file.h"
#include "platform/settings.h"
#include "speech/libraries.h"
#include "speech/model_check.h"
#include "speech/models.h"
#include "speech/vad.h"

namespace morvela {

namespace fs = std::filesystem;

uint32_t progress_percent(uint64_t downloaded, uint64_t total) {
  if (total == 0) return 0;
  double v = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

ojson download_progress(const std::string& model, uint64_t downloaded, uint64_t total) {
  ojson o = ojson::object();
  o["downloaded"] = downloaded;
  o["model"] = model;
  o["progress"] = progress_percent(downloaded, total);
  o["total"] = total;
  return o;
}

fs::path model_temp_path(const fs::path& final_path) {
  fs::path p = final_path;
  p.replace_extension("tmp");
  return p;
}

fs::path vad_temp_path(const fs::path& final_path) {
  fs::path p = final_path;
  p += ".part";
  return p;
}

// One download of a file at a time: a second caller waits for the first and
// then finds the finished file, so two never share a temporary file.
static std::shared_ptr<std::mutex> path_lock(const fs::path& p) {
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(mu);
  auto& slot = locks[p.string()];
  auto m = slot.lock();
  if (!m) {
    m = std::make_shared<std::mutex>();
    slot = m;
  }
  return m;
}

static std::optional<uint64_t> content_length(const std::map<std::string, std::string>& headers) {
  auto it = headers.find("content-length");
  if (it == headers.end()) return std::nullopt;
  const std::string& v = it->second;
  if (v.empty() || v.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

static bool is_2xx(long status) { return status >= 200 && status <= 299; }

// A file written through a descriptor; closed (and left for the caller to
// remove) when it goes away.
class TempFile {
 public:
  explicit TempFile(fs::path p) : path_(std::move(p)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  Status create() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return Err(os_error_text(errno));
    created_ = true;
    return ok_status();
  }
  Status write(const char* d, size_t n) {
    if (!write_all(fd_, d, n)) return Err(os_error_text(errno));
    return ok_status();
  }
  Status finish() {
    if (::fsync(fd_) != 0) return Err(os_error_text(errno));
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Err(os_error_text(errno));
    return ok_status();
  }
  Status rename_to(const fs::path& final_path) {
    std::error_code ec;
    fs::rename(path_, final_path, ec);
    if (ec) return Err(os_error_text(ec));
    files::sync_folder_of(final_path);
    kept_ = true;
    return ok_status();
  }
  bool created() const { return created_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

// ---------------------------------------------------------------- speech models

Result<std::string> download_whisper_model(const std::string& name, const DownloadProgress& progress) {
  TRY(fs::path dir, get_models_dir());
  std::string installed = "Model " + name + " is already installed";
  if (!is_plain_model_name(name)) return Err("Unknown model: " + name);
  fs::path final_path = dir / model_file_name(name);
  if (path_exists(final_path)) return installed;
  if (!find_catalogue_model(name)) return Err("Unknown model: " + name);
  // A downloaded model is checked with ggml before it takes its name: without
  // the library, the download would be refused only after all of it came.
  TRY_STATUS(speech::speech_library());

  auto lock = path_lock(final_path);
  std::lock_guard<std::mutex> hold(*lock);
  if (path_exists(final_path)) return installed;

  TempFile tmp(model_temp_path(final_path));
  http::Request req;
  req.url = model_download_url(name);
  bool started = false;
  long status = 0;
  uint64_t total = 0, downloaded = 0;
  std::optional<uint64_t> announced;
  std::optional<std::string> failure;
  // Every event is a task on the page's main thread: a fast download in small
  // chunks would send thousands a second. An event goes when the whole
  // percentage moves or a tenth of a second has passed, and the last count
  // always goes once the body has ended.
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> last_sent;
  uint32_t last_percent = 0;
  uint64_t sent_bytes = 0;
  auto report = [&](bool final) {
    if (!progress || (final && sent_bytes == downloaded)) return;
    auto now = Clock::now();
    uint32_t percent = progress_percent(downloaded, total);
    if (!final && last_sent && percent == last_percent && now - *last_sent < std::chrono::milliseconds(100)) return;
    last_sent = now;
    last_percent = percent;
    sent_bytes = downloaded;
    progress(download_progress(name, downloaded, total));
  };

  auto result = http::stream(
      req,
      [&](long st, const std::map<std::string, std::string>& headers) {
        started = true;
        status = st;
        if (!is_2xx(st)) return;
        announced = content_length(headers);
        total = announced.value_or(0);
        if (auto c = tmp.create(); !c.ok()) failure = "Failed to create file: " + c.error();
      },
      [&](const char* data, size_t len) {
        if (!is_2xx(status) || failure) return false;
        if (auto w = tmp.write(data, len); !w.ok()) {
          failure = "Write error: " + w.error();
          return false;
        }
        downloaded += len;
        report(false);
        return true;
      });
  if (tmp.created() && !failure && is_2xx(status)) report(true);

  if (failure) return Err(*failure);
  if (started && !is_2xx(status)) return Err("Download failed with status: " + http::status_line(status));
  if (!result.ok()) {
    if (http::is_stall(result.error())) return Err(result.error());
    return Err((started ? "Download error: " : "Download failed: ") + result.error());
  }
  if (!tmp.created()) return Err("Failed to create file: no response body");
  if (announced && downloaded < *announced)
    return Err("Download error: the connection closed after " + std::to_string(downloaded) + " of " +
               std::to_string(*announced) + " bytes");
  if (auto f = tmp.finish(); !f.ok()) return Err("Flush error: " + f.error());
  // A cut-off or damaged file is never installed: it is read as the loader
  // will read it before it takes the model's name.
  if (auto checked = check_whisper_model(tmp.path()); !checked.ok()) {
    log::warn("Refused the downloaded model " + name + ": " + checked.error());
    return Err("Download error: the downloaded file is not a readable Whisper model");
  }
  if (auto r = tmp.rename_to(final_path); !r.ok()) return Err("Failed to finalize download: " + r.error());
  return "Model " + name + " downloaded successfully";
}

// ---------------------------------------------------------------- voice-activity model

Status vad::download_model(const fs::path& final_path) {
  TempFile tmp(vad_temp_path(final_path));
  http::Request req;
  req.url = setting("VAD_MODEL_URL");
  req.timeout_secs = 30;
  bool started = false;
  long status = 0;
  std::optional<uint64_t> announced;
  std::string body;
  auto result = http::stream(
      req,
      [&](long st, const std::map<std::string, std::string>& headers) {
        started = true;
        status = st;
        announced = content_length(headers);
      },
      [&](const char* data, size_t len) {
        if (!is_2xx(status)) return false;
        body.append(data, len);
        return true;
      });
  if (started && !is_2xx(status)) return Err("VAD model download failed: HTTP status " + http::status_line(status));
  if (!result.ok())
    return Err((started ? "VAD model download interrupted: " : "VAD model download failed: ") + result.error());
  if (announced && body.size() < *announced)
    return Err("VAD model download interrupted: the connection closed after " + std::to_string(body.size()) + " of " +
               std::to_string(*announced) + " bytes");
  TRY_STATUS(tmp.create());
  TRY_STATUS(tmp.write(body.data(), body.size()));
  TRY_STATUS(tmp.finish());
  if (auto checked = check_vad_model(tmp.path()); !checked.ok())
    return Err("VAD model download failed: the downloaded file is not a readable voice-activity model (" +
               checked.error() + ")");
  TRY_STATUS(tmp.rename_to(final_path));
  return ok_status();
}

// The detector in place, when whisper.cpp can load it; a damaged one is
// removed so that it is fetched again like a missing one.
static bool usable_detector(const fs::path& path, bool* damaged) {
  if (!path_exists(path)) return false;
  auto checked = check_vad_model(path);
  if (checked.ok()) return true;
  log::warn("The voice detector " + path_text(path) + " is damaged (" + checked.error() + "); fetching it again");
  std::error_code ec;
  fs::remove(path, ec);
  if (damaged) *damaged = true;
  return false;
}

std::optional<fs::path> vad::ensure_model(const fs::path& models_dir, bool* damaged) {
  fs::path path = models_dir / kModelFile;
  if (damaged) *damaged = false;
  // Without the library the detector in place cannot be checked (and must
  // not be taken for a damaged one) and a fetched one could not be used.
  if (auto loaded = speech::speech_library(); !loaded.ok()) {
    log::warn("VAD model unavailable, transcribing without VAD: " + loaded.error());
    return std::nullopt;
  }
  if (usable_detector(path, damaged)) return path;
  auto lock = path_lock(path);
  std::lock_guard<std::mutex> hold(*lock);
  if (usable_detector(path, damaged)) return path;
  auto r = download_model(path);
  if (!r.ok()) {
    log::warn("VAD model unavailable, transcribing without VAD: " + r.error());
    return std::nullopt;
  }
  log::info("Downloaded VAD model to \"" + path_text(path) + "\"");
  return path;
}

}  // namespace morvela
