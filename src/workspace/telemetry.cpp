#include "workspace/telemetry.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <system_error>

#include "common/digest.h"
#include "common/json.h"
#include "common/text.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "workspace/files.h"

namespace morvela::telemetry {

namespace fs = std::filesystem;

namespace {

// Every read-change-write of the queue file happens under this lock; it is
// never held while a request is in flight.
std::mutex sending;
// One flush at a time, so no event goes out twice.
std::mutex flushing;
// Events taken off the front of the queue by anything other than a flush's
// own removal (the cap, turning reporting off), counted for the whole
// process. A flush compares it before and after its upload to tell how many
// of its batch are still at the front. Guarded by `sending`.
uint64_t dropped_from_front = 0;

fs::path switch_path() { return data_dir() / "usage_reporting.json"; }
fs::path queue_path() { return data_dir() / "usage_report_queue.json"; }

std::string local_day() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::optional<UsageEvent> event_from(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto kind = v.find("kind"), dur = v.find("duration_secs"), at = v.find("at"), day = v.find("day");
  if (kind == v.end() || dur == v.end() || at == v.end() || day == v.end()) return std::nullopt;
  if (!kind->is_string() || !dur->is_number() || !at->is_number_unsigned() || !day->is_string()) return std::nullopt;
  return UsageEvent{kind->get<std::string>(), dur->get<double>(), at->get<uint64_t>(), day->get<std::string>()};
}

std::string queue_text(const std::vector<UsageEvent>& events) {
  ojson arr = ojson::array();
  for (const auto& e : events) {
    ojson o;
    o["kind"] = e.kind;
    o["duration_secs"] = e.duration_secs;
    o["at"] = e.at;
    o["day"] = e.day;
    arr.push_back(std::move(o));
  }
  return dump(arr);
}

std::string host_name() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "unknown";
  return utf8_lossy(buf);
}

// An identifier of this installation that does not give the machine id
// itself away: a digest of it, keyed with the application id.
std::string device_id() {
  std::string machine;
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (auto t = files::read_whole(p)) {
      machine = std::string(trim_ascii_space(*t));
      if (!machine.empty()) break;
    }
  }
  if (machine.empty()) machine = host_name();
  return sha256_hex(std::string(kAppId) + ":" + machine).substr(0, 32);
}

std::string arch_name() {
  struct utsname u;
  if (uname(&u) != 0) return "unknown";
  return u.machine;
}

std::string report_body(const std::vector<UsageEvent>& batch) {
  // Generic json: keys come out in alphabetical order at every level.
  json events = json::array();
  for (const auto& e : batch)
    events.push_back(json{{"at", e.at}, {"day", e.day}, {"duration_secs", e.duration_secs}, {"kind", e.kind}});
  std::string arch = arch_name();
  json body = {{"app_version", kAppVersion},  {"device_id", device_id()},   {"device_name", host_name()},
               {"events", std::move(events)}, {"os_info", "linux " + arch}, {"platform", "linux-" + arch}};
  return dump(body);
}

}  // namespace

fs::path data_dir() {
  auto d = paths::data_dir();
  return d.ok() ? d.value() : fs::path(".");
}

bool reporting_enabled() {
  auto text = files::read_whole(switch_path());
  if (!text) return true;
  auto v = files::parse_strict(*text);
  if (!v || !v->is_object()) return true;
  auto it = v->find("enabled");
  if (it == v->end() || !it->is_boolean()) return true;
  return it->get<bool>();
}

std::vector<UsageEvent> load_queue() {
  std::vector<UsageEvent> out;
  auto text = files::read_whole(queue_path());
  if (!text) return out;
  auto v = files::parse_strict(*text);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) {
    auto e = event_from(item);
    if (!e) return {};
    out.push_back(std::move(*e));
  }
  return out;
}

void save_queue(const std::vector<UsageEvent>& events) {
  std::error_code ec;
  if (events.empty()) {
    fs::remove(queue_path(), ec);
    return;
  }
  (void)files::save_file(queue_path(), queue_text(events));
}

Status set_usage_reporting(bool enabled) {
  fs::path p = switch_path();
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) return Err(os_error_text(ec));
  TRY_STATUS(files::save_file(p, dump(ojson{{"enabled", enabled}})));
  if (!enabled) {
    std::lock_guard<std::mutex> lock(sending);
    dropped_from_front += load_queue().size();
    save_queue({});
  }
  return ok_status();
}

void report(const std::string& kind, double duration_secs) {
  if (!reporting_enabled()) return;
  UsageEvent e;
  e.kind = kind;
  e.duration_secs = std::isnan(duration_secs) ? 0.0 : std::max(duration_secs, 0.0);
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  e.at = secs > 0 ? static_cast<uint64_t>(secs) : 0;
  e.day = local_day();
  {
    std::lock_guard<std::mutex> lock(sending);
    auto queue = load_queue();
    queue.push_back(std::move(e));
    if (queue.size() > kQueueCap) {
      size_t drop = queue.size() - kQueueCap;
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(drop));
      dropped_from_front += drop;
    }
    save_queue(queue);
  }
  Runtime::instance().spawn([] { flush(); });
}

void flush() {
  std::lock_guard<std::mutex> one_at_a_time(flushing);
  const std::string& base = setting("REPORT_URL");
  // No report service configured: the events stay queued.
  if (base.empty()) return;
  std::vector<UsageEvent> batch;
  uint64_t dropped_before = 0;
  {
    std::lock_guard<std::mutex> lock(sending);
    batch = load_queue();
    if (batch.size() > kBatch) batch.resize(kBatch);
    dropped_before = dropped_from_front;
  }
  if (batch.empty()) return;

  http::Request req;
  req.method = "POST";
  req.url = base + "/api/usage/report";
  req.headers = {{"Content-Type", "application/json"}};
  req.body = report_body(batch);
  req.timeout_secs = 15;
  auto resp = http::send(req);
  if (!resp.ok() || resp->status < 200 || resp->status > 299) return;

  std::lock_guard<std::mutex> lock(sending);
  uint64_t gone = dropped_from_front - dropped_before;
  size_t still = gone >= batch.size() ? 0 : batch.size() - static_cast<size_t>(gone);
  auto queue = load_queue();
  still = std::min(still, queue.size());
  if (still == 0) return;
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(still));
  save_queue(queue);
}

}  // namespace morvela::telemetry
