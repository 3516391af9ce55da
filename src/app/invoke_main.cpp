// morvela-invoke: runs backend commands through the real dispatcher and
// runtime, in one process and without a window. For tests and benchmarks.
//
//   morvela-invoke COMMAND ['JSON-ARGS']
//     Prints the answer as one JSON line and exits 0, or prints the error
//     message as a JSON string and exits 1. Events go to stderr, one JSON line each.
//
//   morvela-invoke [--setup-hook] --script FILE|-
//     Reads JSON lines; prints every answer and every event as one JSON line:
//       {"id":..,"cmd":..,"ok":VALUE} | {"id":..,"cmd":..,"error":"..."} | {"event":..,"payload":..}
//     A line is one of:
//       {"cmd":"name","args":{..},"id":"a","await":true}
//       {"cmd":"export_stream_frames","body_file":"f.bin","headers":{"x-job":"..","x-enc":"deflate"}}
//         ("$id" in a header value is replaced by the "ok" answer of the line whose id follows the $)
//       {"wait":"all"}                wait for every pending answer
//       {"wait":"a"}                  wait for the answer of line "a"
//       {"sleep_ms":100}
//       {"wait_event":"enhance-progress","count":1}   wait until that many such events were sent in all
//       {"wait_event":"enhance-progress","more":1}    wait for that many more from now on
//     "await" defaults to true. At the end of the script every pending call is awaited.
//
//   morvela-invoke --list
//     Prints every registered command, sorted by name, one line each:
//       NAME<TAB>sync|async<TAB>FILE:LINE      (where it is registered)
//
//   morvela-invoke --tables
//     Prints the backend's own tables that the interface keeps copies of, as one
//     JSON object: {"api_key_names":[..], "whisper_models":[{"name","display_name",
//     "size_mb"}..], "language_names":[{"code","name"}..], "key_pages":[..]}, each in
//     table order.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "common/text.h"
#include "language/names.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/secrets.h"
#include "platform/settings.h"
#include "speech/models.h"

using namespace morvela;

namespace {

std::mutex out_mu;

// Events sent so far, by name, for "wait_event" lines.
std::mutex events_mu;
std::condition_variable events_cv;
std::map<std::string, int> events_seen;
void print_line(FILE* f, const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, bool> done;      // id → answered
  std::map<std::string, ojson> answers;  // id → ok value
  int outstanding = 0;
};

Result<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err("cannot read " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// A line that steers the script rather than sending a command: a pause, or a
// wait for events or answers. False for any other line.
bool run_control(const json& cmd, Pending& pending) {
  if (cmd.contains("sleep_ms")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(cmd["sleep_ms"].get<int>()));
    return true;
  }
  if (cmd.contains("wait_event")) {
    std::string name = cmd["wait_event"].get<std::string>();
    std::unique_lock<std::mutex> lock(events_mu);
    int count = cmd.contains("more") ? events_seen[name] + cmd["more"].get<int>() : cmd.value("count", 1);
    events_cv.wait_for(lock, std::chrono::seconds(cmd.value("timeout_s", 120)),
                       [&] { return events_seen[name] >= count; });
    return true;
  }
  if (cmd.contains("wait")) {
    std::string what = cmd["wait"].get<std::string>();
    std::unique_lock<std::mutex> lock(pending.mu);
    if (what == "all") pending.cv.wait(lock, [&] { return pending.outstanding == 0; });
    else pending.cv.wait(lock, [&] { return pending.done[what]; });
    return true;
  }
  return false;
}

// A bytes payload, from a file or hex text, with its headers; a "$id" header
// value takes an earlier answer that is text. The error is the script's fault.
Status fill_raw_request(const json& cmd, Pending& pending, Request& req) {
  req.raw = true;
  if (cmd.contains("body_file")) {
    TRY(req.body, read_file(cmd["body_file"].get<std::string>()));
  } else {
    std::string hex = cmd["body_hex"].get<std::string>();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      req.body.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  if (cmd.contains("headers")) {
    for (auto& [k, v] : cmd["headers"].items()) {
      std::string value = v.get<std::string>();
      if (value.size() > 1 && value[0] == '$') {
        std::lock_guard<std::mutex> lock(pending.mu);
        auto it = pending.answers.find(value.substr(1));
        if (it != pending.answers.end() && it->second.is_string()) value = it->second.get<std::string>();
      }
      req.headers[ascii_lower(k)] = value;
    }
  }
  return ok_status();
}

// Named arguments; "$id" strings at their top level take an earlier answer.
void fill_args_request(const json& cmd, const RepeatedKeys& repeated, Pending& pending, Request& req) {
  req.args = cmd.contains("args") ? cmd["args"] : json::object();
  req.repeated = repeats_inside(repeated, "args");
  if (!req.args.is_object()) return;
  for (auto& [k, v] : req.args.items()) {
    if (!v.is_string()) continue;
    std::string s = v.get<std::string>();
    if (s.size() > 1 && s[0] == '$') {
      std::lock_guard<std::mutex> lock(pending.mu);
      auto it = pending.answers.find(s.substr(1));
      if (it != pending.answers.end()) v = json::parse(it->second.dump());
    }
  }
}

// Hands the request over and prints its answer when it comes; with `await`,
// returns only then.
void send_request(App& app, Request req, const std::string& id, bool await, Pending& pending) {
  {
    std::lock_guard<std::mutex> lock(pending.mu);
    pending.outstanding++;
    pending.done[id] = false;
  }
  std::string name = req.name;
  handle_request(app, std::move(req), [&pending, id, name](Result<ojson> r) {
    ojson out;
    out["id"] = id;
    out["cmd"] = name;
    if (r.ok()) out["ok"] = r.value();
    else out["error"] = r.error();
    print_line(stdout, dump(out));
    std::lock_guard<std::mutex> lock(pending.mu);
    if (r.ok()) pending.answers[id] = r.value();
    pending.done[id] = true;
    pending.outstanding--;
    pending.cv.notify_all();
  });
  if (await) {
    std::unique_lock<std::mutex> lock(pending.mu);
    pending.cv.wait(lock, [&] { return pending.done[id]; });
  }
}

int run_script(App& app, std::istream& in) {
  Pending pending;
  std::string line;
  int counter = 0;
  while (std::getline(in, line)) {
    if (trim_ascii_space(line).empty() || trim_ascii_space(line)[0] == '#') continue;
    RepeatedKeys repeated;
    json cmd = parse_noting_repeats(line, repeated);
    if (cmd.is_discarded() || !cmd.is_object()) {
      print_line(stdout, ojson{{"script_error", "not a JSON object: " + line}}.dump());
      return 2;
    }
    if (run_control(cmd, pending)) continue;
    Request req;
    req.name = cmd.value("cmd", "");
    std::string id = cmd.contains("id") ? cmd["id"].get<std::string>() : std::to_string(++counter);
    bool await = cmd.value("await", true);
    if (cmd.contains("body_file") || cmd.contains("body_hex")) {
      if (auto filled = fill_raw_request(cmd, pending, req); !filled.ok()) {
        print_line(stdout, ojson{{"script_error", filled.error()}}.dump());
        return 2;
      }
    } else {
      fill_args_request(cmd, repeated, pending, req);
    }
    send_request(app, std::move(req), id, await, pending);
  }
  std::unique_lock<std::mutex> lock(pending.mu);
  pending.cv.wait(lock, [&] { return pending.outstanding == 0; });
  return 0;
}

int run_one(App& app, const std::string& name, const std::string& args_text) {
  Request req;
  req.name = name;
  if (!args_text.empty()) {
    req.args = parse_noting_repeats(args_text, req.repeated);
    if (req.args.is_discarded()) {
      std::fprintf(stderr, "morvela-invoke: arguments are not JSON\n");
      return 2;
    }
  }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int status = 0;
  handle_request(app, std::move(req), [&](Result<ojson> r) {
    if (r.ok()) print_line(stdout, dump(r.value()));
    else {
      print_line(stdout, dump(ojson(r.error())));
      status = 1;
    }
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu);
  cv.wait(lock, [&] { return done; });
  return status;
}

int print_list() {
  for (const auto& [name, spec] : command_table()) {
    std::string line = name + "\t" + (spec.mode == Mode::Sync ? "sync" : "async") + "\t" + spec.file + ":" +
                       std::to_string(spec.line);
    print_line(stdout, line);
  }
  return 0;
}

int print_tables() {
  ojson keys = ojson::array();
  for (const char* const* n = secrets::names(); *n; ++n) keys.push_back(*n);
  ojson models = ojson::array();
  for (const auto& m : model_catalogue())
    models.push_back(ojson{{"name", m.name}, {"display_name", m.display_name}, {"size_mb", m.size_mb}});
  ojson languages = ojson::array();
  for (const auto& l : language::language_names()) languages.push_back(ojson{{"code", l.code}, {"name", l.name}});
  ojson out;
  out["api_key_names"] = keys;
  out["whisper_models"] = models;
  out["language_names"] = languages;
  ojson pages = ojson::array();
  for (auto page : opener::kKeyPages) pages.push_back(std::string(page));
  out["key_pages"] = pages;
  print_line(stdout, dump(out));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_sigpipe();
  load_settings();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") return print_list();
  if (args.size() == 1 && args[0] == "--tables") return print_tables();
  bool setup_hook = false;
  if (!args.empty() && args[0] == "--setup-hook") {
    setup_hook = true;
    args.erase(args.begin());
  }
  if (args.empty() || args[0] == "--help") {
    std::fprintf(stderr,
                 "usage: morvela-invoke COMMAND ['JSON'] | [--setup-hook] --script FILE|- | --list | --tables\n");
    return 2;
  }
  auto app = make_app();
  bool script = args[0] == "--script";
  app->set_event_sink([script](const std::string& name, const std::string& payload) {
    std::string line = "{\"event\":" + json(name).dump() + ",\"payload\":" + payload + "}";
    print_line(script ? stdout : stderr, line);
    std::lock_guard<std::mutex> lock(events_mu);
    events_seen[name]++;
    events_cv.notify_all();
  });
  if (setup_hook) run_setup_hook(*app);
  int rc;
  if (script) {
    if (args.size() < 2 || args[1] == "-") {
      rc = run_script(*app, std::cin);
    } else {
      std::ifstream f(args[1]);
      if (!f) {
        std::fprintf(stderr, "morvela-invoke: cannot read %s\n", args[1].c_str());
        return 2;
      }
      rc = run_script(*app, f);
    }
  } else {
    rc = run_one(*app, args[0], args.size() > 1 ? args[1] : "");
  }
  std::fflush(stdout);
  // Background tasks (report flush, detached workers) are not awaited, as in the app.
  _exit(rc);
}
