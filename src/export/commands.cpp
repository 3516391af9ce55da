// The export commands: start, frames, finish, cancel, open and reveal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <fstream>

#include "ipc/command.h"
#include "common/text.h"
#include "export/batch.h"
#include "export/jobs.h"
#include "export/options.h"
#include "export/partial.h"
#include "export/plan.h"
#include "export/progress.h"
#include "export/tools.h"
#include "export/writer.h"
#include "media/probe.h"
#include "media/tools.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/runtime.h"

namespace morvela {

namespace fs = std::filesystem;
using namespace exporting;

namespace {

constexpr size_t kFrameQueue = 24;

// Writes the graph text, creating or truncating the file.
Status write_text_file(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Err(os_error_text(errno));
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return Err(os_error_text(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) < 0) return Err(os_error_text(errno));
  return ok_status();
}

// Whether two paths reach one file (links followed), by device and inode.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_hex_colour(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

Result<ojson> export_stream_start(Invocation& call) {
  ignore_sigpipe();
  TRY(ExportOptions o, read_export_options(call));

  // Sound file.
  std::optional<std::string> audio_file;
  if (o.audio_file && !o.audio_file->empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(*o.audio_file), ec))
      return Err("The enhanced sound is missing. Turn Enhance voice off and on again.");
    audio_file = o.audio_file;
  }
  OutputFormat format = o.format.value_or(OutputFormat::Mp4);
  if (!(o.fps > 0 && o.fps <= 240)) return Err("Cannot export at " + shortest(o.fps) + " fps.");

  TRY(VideoInfo info, get_video_info(o.video_path));

  std::optional<std::vector<Range>> keep;
  if (o.keep && !o.keep->empty()) {
    double prev = 0;
    for (const auto& [s, e] : *o.keep) {
      if (!std::isfinite(s) || !std::isfinite(e) || !(s >= prev - 0.000001) || !(e > s) || !(e <= info.duration + 0.5))
        return Err("The cuts do not fit the video. Remove them and cut again.");
      prev = e;
    }
    keep = o.keep;
  }
  std::optional<std::vector<Range>> bleeps;
  if (o.bleeps) {
    auto tidy = tidy_ranges(*o.bleeps, info.duration);
    if (!tidy.empty()) bleeps = std::move(tidy);
  }
  double duration = info.duration;
  if (keep) {
    duration = 0;
    for (const auto& [s, e] : *keep) duration += e - s;
  }

  // Output size and picture.
  uint32_t out_w, out_h;
  Backdrop backdrop;
  std::optional<std::pair<uint32_t, uint32_t>> scale, even_size;
  if (o.out_width && o.out_height) {
    out_w = *o.out_width;
    out_h = *o.out_height;
    if (is_transparent(format)) {
      if (!o.band) return Err("There are no captions to export.");
      backdrop = Backdrop::transparent(duration, out_w, out_h);
    } else if (info.audio_only) {
      std::string colour = o.background.value_or("#000000");
      size_t hashes = 0;
      while (hashes < colour.size() && colour[hashes] == '#') ++hashes;
      std::string hex = colour.substr(hashes);
      if (!is_hex_colour(hex)) return Err("\"" + o.background.value_or("") + "\" is not a colour ffmpeg can draw.");
      backdrop = Backdrop::colour(hex, duration, out_w, out_h);
    } else {
      if (o.crop) {
        const Crop& c = *o.crop;
        if (c.w < 16 || c.h < 16 || c.w % 2 || c.h % 2 || uint64_t(c.x) + c.w > info.width ||
            uint64_t(c.y) + c.h > info.height)
          return Err("The reframed area does not fit inside the video.");
      }
      backdrop = Backdrop::video(o.crop);
      std::pair<uint32_t, uint32_t> picture =
          o.crop ? std::make_pair(o.crop->w, o.crop->h) : std::make_pair(info.width, info.height);
      if (std::make_pair(out_w, out_h) != picture) scale = std::make_pair(out_w, out_h);
    }
  } else {
    if (info.audio_only || o.crop || format != OutputFormat::Mp4) return Err("This export needs a frame size.");
    out_w = info.width;
    out_h = info.height;
    backdrop = Backdrop::video();
    // H.264 in 4:2:0 takes only even sizes (screen recordings are often odd):
    // the last column or row is dropped. The band is checked against the
    // source's own size and clipped by the picture.
    if (out_w % 2 || out_h % 2) even_size = std::make_pair(out_w & ~1u, out_h & ~1u);
  }

  // Band, and the writer's canvas: a band too large to hold fails here rather
  // than taking the process down.
  std::optional<Canvas> canvas;
  if (o.band) {
    const Band& b = *o.band;
    if (b.w == 0 || b.h == 0 || uint64_t(b.x) + b.w > out_w || uint64_t(b.y) + b.h > out_h)
      return Err("The caption band is outside the frame.");
    std::string pixels;
    if (format == OutputFormat::Mp4 && backdrop.kind == Backdrop::Kind::Video) pixels = picture_format(o.video_path);
    bool yuva = caption_pixels_yuva(format, backdrop.kind, pixels);
    TRY(Canvas c, make_canvas(b, yuva));
    canvas = std::move(c);
  }

  GpuInfo gpu = detect_gpu();

  fs::path output(o.output_path);
  fs::path part = part_of(output, format);
  // The output reached under another name (a hard link, a linked folder, "..")
  // would be replaced by the finish's rename; the partial output, or the graph
  // file beside it, named like the source would overwrite it while it is read.
  fs::path source(o.video_path);
  if (same_file(output, source) || same_file(part, source) || same_file(graph_file_of(part), source))
    return Err("Choose a different name — the export cannot replace its own source video.");

  // One export per output: two would write the same partial file. Outputs
  // are compared as resolved paths, so links and relative spellings of one
  // file meet; the claim is made under the table's lock and held until the
  // job is let go.
  auto resolved = [](const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return (ec ? p.lexically_normal() : r).native();
  };
  std::optional<OutputClaim> claim = call.app().state<Exports>().claim({resolved(output), resolved(part)});
  if (!claim)
    return Err("This file is already being exported. Wait for that export to finish or cancel it, or choose another "
               "name.");

  if (format == OutputFormat::Png) {
    std::error_code ec;
    if (fs::symlink_status(output, ec).type() != fs::file_type::not_found && !ec)
      return Err(o.output_path + " already exists. Choose a new folder name.");
    auto st = fs::symlink_status(part, ec);
    if (!ec && st.type() != fs::file_type::not_found) {
      // Only a folder of frames an earlier attempt left is ours to remove.
      if (!holds_only_frames(part))
        return Err("A folder named " + path_text(part) + " is in the way. Move or rename it and try again.");
      discard(part);
    }
    ec.clear();
    fs::create_directories(part, ec);
    if (ec) return Err("Could not create " + path_text(part) + ": " + os_error_text(ec));
  }

  std::optional<Glass> glass;
  if (format == OutputFormat::Mp4 && o.glass && std::isfinite(o.glass->sigma) && std::isfinite(o.glass->opacity) &&
      o.glass->sigma > 0 && o.glass->opacity > 0)
    glass = o.glass;

  ExportPlan plan;
  plan.video_path = o.video_path;
  plan.format = format;
  plan.fps = o.fps;
  plan.backdrop = backdrop;
  plan.encoder = gpu.encoder;
  plan.audio_file = audio_file;
  plan.has_audio = info.has_audio;
  plan.band = o.band;
  plan.yuva_captions = canvas && canvas->yuva;
  plan.scale = scale;
  plan.even_size = even_size;
  plan.glass = glass;
  plan.keep = keep;
  plan.bleeps = bleeps;
  if (backdrop.kind == Backdrop::Kind::Video && !audio_file && info.has_audio) plan.audio_codec = sound_codec(o.video_path);

  std::optional<fs::path> graph_file;
  if (auto text = plan.graph()) {
    graph_file = graph_file_of(part);
    if (auto w = write_text_file(*graph_file, *text); !w.ok())
      return Err("Could not write the export's filter graph: " + w.error());
  }
  std::vector<std::string> args = plan.args(part, graph_file, ffmpeg_major());

  SpawnOptions so;
  so.in = o.band ? Stdio::Pipe : Stdio::Null;
  so.out = Stdio::Pipe;
  so.err = Stdio::Pipe;
  auto spawned = spawn_process(bundled_tool("ffmpeg"), args, so);
  if (!spawned.ok()) return Err("FFmpeg could not start: " + spawned.error());
  Child child = std::move(spawned).value();
  int out_fd = child.release_stdout();
  if (out_fd < 0) return Err("Failed to capture stdout");
  int err_fd = child.release_stderr();
  if (err_fd < 0) {
    ::close(out_fd);
    return Err("Failed to capture stderr");
  }
  // The writer owns the encoder's input from here on: a private descriptor
  // that no other child inherits.
  int in_fd = -1;
  if (o.band) {
    in_fd = fcntl(child.stdin_fd(), F_DUPFD_CLOEXEC, 0);
    child.close_stdin();
  }

  auto collector = start_worker<std::string>([err_fd] { return collect_stream(err_fd); });
  auto job = std::make_shared<Job>();
  job->claim = std::move(*claim);
  job->part = part;
  job->output = output;
  job->band = o.band;
  job->error = std::make_shared<ErrorSlot>();
  job->cancelled = std::make_shared<std::atomic<bool>>(false);
  job->child = std::make_shared<ChildSlot>();
  job->child->child = std::move(child);
  job->ended = std::make_shared<EncoderEnd>();
  if (o.band) {
    auto [tx, rx] = Channel<Msg>::make(kFrameQueue);
    job->frames.emplace(std::move(tx));
    Band band = *o.band;
    auto err = job->error;
    job->writer.emplace([rx = std::move(rx), in_fd, band, err, c = std::move(*canvas)]() mutable {
      write_frames(std::move(rx), in_fd, band, err, std::move(c));
    });
  }
  // The id exists before the threads start, so every progress event carries it.
  std::string id = new_uuid();
  MonitorInputs mi;
  mi.app = &call.app();
  mi.job = id;
  mi.graph_file = graph_file;
  mi.child = job->child;
  mi.collector = std::move(collector);
  mi.cancelled = job->cancelled;
  mi.ended = job->ended;
  mi.total_us = std::max(1000000.0 * duration, 1.0);
  mi.duration = duration;
  mi.progress_fd = out_fd;
  job->monitor.emplace(start_worker<Status>([mi = std::move(mi)]() mutable { return monitor_export(std::move(mi)); }));

  call.app().state<Exports>().insert(id, job);
  return ojson(id);
}
MORVELA_COMMAND(export_stream_start, Mode::Async);

// A request header as text: visible ASCII, spaces and tabs only.
Result<std::string> header(const Request& req, const std::string& name) {
  auto it = req.headers.find(name);
  if (it == req.headers.end()) {
    // Names are matched without regard to case.
    for (auto i = req.headers.begin(); i != req.headers.end(); ++i) {
      if (i->first.size() != name.size()) continue;
      bool same = true;
      for (size_t k = 0; k < name.size() && same; ++k)
        same = std::tolower(static_cast<unsigned char>(i->first[k])) == std::tolower(static_cast<unsigned char>(name[k]));
      if (same) {
        it = i;
        break;
      }
    }
  }
  if (it == req.headers.end()) return Err("missing " + name + " header");
  for (unsigned char c : it->second)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return Err("missing " + name + " header");
  return it->second;
}

Result<ojson> export_stream_frames(Invocation& call) {
  const Request& req = call.request();
  TRY(std::string id, header(req, "x-job"));
  std::shared_ptr<Job> job = call.app().state<Exports>().get(id);
  if (!job) return Err("This export is not running.");
  auto refuse_with_stored = [&](const std::string& message) -> std::optional<std::string> {
    // An encoder that stopped reading because its picture had ended (the
    // overlay's shortest=1) has done its work: what comes after is dropped.
    if (message == kStoppedReading && job->ended->wait() == EncoderEnd::Succeeded) return std::nullopt;
    return message;
  };
  if (auto stored = job->error->get()) {
    if (auto m = refuse_with_stored(*stored)) return Err(*m);
    return ojson();
  }
  if (!req.raw) return Err("expected raw caption frames");
  auto enc = header(req, "x-enc");
  bool deflated = enc.ok() && *enc == "deflate";
  auto records = take_batch(req.body.data(), req.body.size(), deflated, batch_rules(job->band));
  if (!records.ok()) {
    // Refused before its pixels are held, and failed as the frame writer
    // would have failed it, so that the finish reports it too.
    if (records.error() == kOutsideBand) job->error->set(kOutsideBand);
    return records.err();
  }
  std::optional<FrameSender> sender;
  {
    std::lock_guard<std::mutex> g(job->frames_lock);
    if (job->frames) sender.emplace(*job->frames);
  }
  if (!sender) return Err("This export has stopped taking frames.");
  bool all_sent;
  try {
    all_sent = Runtime::instance()
                   .spawn_blocking([s = std::move(*sender), r = std::move(*records)]() mutable {
                     return emit_batch(r, [&](Msg&& m) { return s.send(std::move(m)); });
                   })
                   .get();
  } catch (const std::exception& e) {
    return Err(e.what());
  }
  if (all_sent) return ojson();
  std::string message = job->error->get().value_or(kStoppedReading);
  if (auto m = refuse_with_stored(message)) return Err(*m);
  return ojson();
}
MORVELA_COMMAND(export_stream_frames, Mode::Async);

// Joins the job's frame writer and takes its encoder monitor out of the job;
// only the first caller gets the monitor. Runs on the blocking pool.
std::optional<Worker<Status>> stop_threads(const std::shared_ptr<Job>& job) {
  std::optional<std::thread> writer;
  {
    std::lock_guard<std::mutex> g(job->writer_lock);
    writer.swap(job->writer);
  }
  if (writer && writer->joinable()) writer->join();
  std::optional<Worker<Status>> monitor;
  {
    std::lock_guard<std::mutex> g(job->monitor_lock);
    monitor.swap(job->monitor);
  }
  return monitor;
}

// Gives up a job's claim on its output when the command that ended it
// returns, once the partial output has been moved or removed.
struct ClaimRelease {
  Job& job;
  ~ClaimRelease() { job.claim.release(); }
};

Result<ojson> export_stream_finish(Invocation& call) {
  TRY(std::string id, call.text("job"));
  std::shared_ptr<Job> job = call.app().state<Exports>().remove(id);
  if (!job) return Err("This export is not running.");
  ClaimRelease release{*job};
  {
    std::optional<FrameSender> sender;
    std::lock_guard<std::mutex> g(job->frames_lock);
    if (job->frames) sender.emplace(std::move(*job->frames));
    job->frames.reset();
  }
  Status outcome = ok_status();
  try {
    outcome = Runtime::instance()
                  .spawn_blocking([job]() -> Status {
                    std::optional<Worker<Status>> monitor = stop_threads(job);
                    if (!monitor) return Err("export was already finished");
                    auto r = monitor->join();
                    if (!r) return Err("export crashed");
                    return *r;
                  })
                  .get();
  } catch (const std::exception& e) {
    return Err(e.what());
  }
  std::optional<std::string> writer_error = job->error->get();
  if (!outcome.ok()) {
    discard(job->part);
    return Err(outcome.error());
  }
  // With shortest=1 the encoder may end before it has read every caption
  // frame; once it has succeeded, the writer's broken pipe is no failure.
  if (writer_error && *writer_error != kStoppedReading) {
    discard(job->part);
    return Err(*writer_error);
  }
  // rename() replaces a file at the output atomically, so an older file is
  // never lost when the move fails.
  std::error_code ec;
  fs::rename(job->part, job->output, ec);
  if (ec) return Err("Could not save " + path_text(job->output) + ": " + os_error_text(ec));
  call.app().emit("export-progress", progress_payload(100, 0, 0, id));
  return ojson(path_text(job->output));
}
MORVELA_COMMAND(export_stream_finish, Mode::Async);

Result<ojson> export_stream_cancel(Invocation& call) {
  TRY(std::string id, call.text("job"));
  std::shared_ptr<Job> job = call.app().state<Exports>().remove(id);
  if (!job) return ojson();
  ClaimRelease release{*job};
  job->cancelled->store(true);
  {
    std::optional<FrameSender> sender;
    std::lock_guard<std::mutex> g(job->frames_lock);
    if (job->frames) sender.emplace(std::move(*job->frames));
    job->frames.reset();
  }
  {
    std::lock_guard<std::mutex> g(job->child->lock);
    if (job->child->child) job->child->child->kill();
  }
  try {
    Runtime::instance()
        .spawn_blocking([job] {
          std::optional<Worker<Status>> monitor = stop_threads(job);
          if (monitor) (void)monitor->join();
          discard(job->part);
        })
        .get();
  } catch (const std::exception& e) {
    return Err(e.what());
  }
  return ojson();
}
MORVELA_COMMAND(export_stream_cancel, Mode::Async);

// The exported file or folder, made absolute, when it is still there.
Result<std::string> existing_export(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  auto st = fs::status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return Err("The exported file is no longer there.");
  fs::path abs = fs::absolute(p, ec);
  if (ec) return Err("The exported file is no longer there.");
  return abs.native();
}

Result<ojson> open_export(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(std::string abs, existing_export(path));
  if (auto r = opener::open_path(abs); !r.ok()) return Err("Could not open the video: " + r.error());
  return ojson();
}
MORVELA_COMMAND(open_export, Mode::Async);

Result<ojson> reveal_export(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(std::string abs, existing_export(path));
  if (auto r = opener::reveal_path(abs); !r.ok()) return Err("Could not open the folder: " + r.error());
  return ojson();
}
MORVELA_COMMAND(reveal_export, Mode::Async);

}  // namespace

}  // namespace morvela
