// The stages of an export job, each a plain function over the jobs table:
// the start (options checked, the source probed, the encoder and the job's
// threads started), a batch of caption frames handed to the job's writer, the
// finish and the cancel. commands.cpp decodes each command and calls these.
#include "export/stages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>

#include "common/log.h"
#include "common/text.h"
#include "export/batch.h"
#include "export/checks.h"
#include "export/colour.h"
#include "export/jobs.h"
#include "export/options.h"
#include "export/partial.h"
#include "export/plan.h"
#include "export/progress.h"
#include "export/tools.h"
#include "export/writer.h"
#include "media/colour.h"
#include "media/probe.h"
#include "media/streams.h"
#include "media/tools.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "platform/save_file.h"

namespace morvela::exporting {

namespace fs = std::filesystem;

namespace {

constexpr size_t kFrameQueue = 24;

// Whether two paths reach one file (links followed), by device and inode.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The sound to use in place of the source's: the cleaned track, which must
// still be there.
Result<std::optional<std::string>> cleaned_sound(const ExportOptions& o) {
  if (!o.audio_file || o.audio_file->empty()) return std::optional<std::string>();
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(*o.audio_file), ec))
    return Err("The enhanced sound is missing. Turn Enhance voice off and on again.");
  return o.audio_file;
}

// How players are to read the output's colours: an MP4 over the source's
// picture goes by the source's own (read while the source is probed), one over
// a generated colour by its height. The transparent layers are left as they are.
// An HDR picture's table is made here, so that an export that cannot have it
// says why before ffmpeg starts.
Result<OutputColour> output_colour(const ExportShape& shape, const PictureColour& source) {
  if (shape.format != OutputFormat::Mp4) return OutputColour{};
  if (shape.backdrop.kind == Backdrop::Kind::Colour) return backdrop_colour(shape.backdrop.height);
  if (sdr_conversion(source) == SdrConversion::ToneMap) {
    auto table = tone_map_table(source);
    if (!table.ok())
      return Err("This video is HDR, and the table that turns it into SDR could not be written: " + table.error());
  }
  return video_colour(source);
}

// The writer's canvas: a band too large to hold fails here rather than taking
// the process down.
Result<std::optional<Canvas>> caption_canvas(const ExportOptions& o, const VideoInfo& info, const ExportShape& shape,
                                             const OutputColour& colour) {
  if (!o.band) return std::optional<Canvas>();
  // A colour conversion leaves the picture in 8-bit 4:2:0.
  std::string pixels = colour.conversion != SdrConversion::None ? "yuv420p" : info.pixel_format;
  bool yuva = caption_pixels_yuva(shape.format, shape.backdrop.kind, pixels);
  TRY(Canvas c, make_canvas(*o.band, yuva, swscale_matrix(colour.matrix)));
  return std::optional<Canvas>(std::move(c));
}

// Whether an encoder test of this process has found no hardware encoder.
// Such hardware does not appear while the program runs, so the two test
// encodes (two starts of ffmpeg, half a second before every export) are not
// run again; a hardware encoder that was found is tested at every start, as
// it can be busy (NVENC takes a few sessions at a time) or its driver gone.
std::atomic<bool> no_hardware_encoder{false};

// detect_gpu on a thread of its own from construction; a start that fails
// before it needs the answer still waits for the test to end. The first
// start also asks ffmpeg its version there, beside the tests.
class GpuSearch {
 public:
  GpuSearch()
      : worker_(start_worker<GpuInfo>([] {
          if (no_hardware_encoder.load()) return GpuInfo{};
          auto version = std::async(std::launch::async, [] { return ffmpeg_major(); });
          GpuInfo found = detect_gpu();
          if (!found.available) no_hardware_encoder.store(true);
          version.wait();
          return found;
        })) {}
  ~GpuSearch() {
    if (worker_.thread.joinable()) worker_.thread.join();
  }
  GpuInfo result() { return worker_.join().value_or(GpuInfo{}); }

 private:
  Worker<GpuInfo> worker_;
};

// The output, its partial name and the claim on both.
struct Target {
  fs::path output, part;
  OutputClaim claim;
};

Result<Target> claim_target(Exports& exports, const ExportOptions& o, OutputFormat format) {
  Target t;
  t.output = fs::path(o.output_path);
  t.part = part_of(t.output, format);
  // The output reached under another name (a hard link, a linked folder, "..")
  // would be replaced by the finish's rename; the partial output, or the graph
  // file beside it, named like the source would overwrite it while it is read.
  fs::path source(o.video_path);
  if (same_file(t.output, source) || same_file(t.part, source) || same_file(graph_file_of(t.part), source))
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
  std::optional<OutputClaim> claim = exports.claim({resolved(t.output), resolved(t.part)});
  if (!claim)
    return Err(
        "This file is already being exported. Wait for that export to finish or cancel it, or choose another "
        "name.");
  t.claim = std::move(*claim);

  if (format == OutputFormat::Png) {
    std::error_code ec;
    if (fs::symlink_status(t.output, ec).type() != fs::file_type::not_found && !ec)
      return Err(o.output_path + " already exists. Choose a new folder name.");
    auto st = fs::symlink_status(t.part, ec);
    if (!ec && st.type() != fs::file_type::not_found) {
      // Only a folder of frames an earlier attempt left is ours to remove.
      if (!holds_only_frames(t.part))
        return Err("A folder named " + path_text(t.part) + " is in the way. Move or rename it and try again.");
      discard(t.part);
    }
    ec.clear();
    fs::create_directories(t.part, ec);
    if (ec) return Err("Could not create " + path_text(t.part) + ": " + os_error_text(ec));
  }
  return t;
}

ExportPlan plan_for(const ExportOptions& o, const VideoInfo& info, const ExportShape& shape, const GpuInfo& gpu,
                    const std::optional<std::string>& audio_file, const PictureColour& picture,
                    const OutputColour& colour, const std::optional<Canvas>& canvas, const SourceStreams& streams) {
  ExportPlan plan;
  plan.colour = colour;
  plan.caption_yuva = canvas && canvas->yuva;
  plan.video_path = o.video_path;
  plan.format = shape.format;
  plan.fps = o.fps;
  plan.backdrop = shape.backdrop;
  plan.encoder = gpu.encoder;
  plan.audio_file = audio_file;
  plan.has_audio = info.has_audio;
  plan.band = o.band;
  plan.scale = shape.scale;
  plan.even_size = shape.even_size;
  plan.glass = shape.glass;
  plan.keep = shape.keep;
  plan.bleeps = shape.bleeps;
  // The source's own sound: every track, as read when the export started
  // (the probe tells the first alone).
  if (!audio_file && info.has_audio && shape.backdrop.kind != Backdrop::Kind::Transparent) {
    plan.sound_codecs = streams.sound_codecs;
    plan.sound_layouts = streams.sound_layouts;
    if (plan.sound_codecs.empty()) plan.sound_codecs.push_back(info.sound_codec);
  }
  // The cleaned sound's channels, which a bleep keeps as it keeps a track's.
  if (audio_file && shape.bleeps) plan.sound_layouts = read_source_streams(*audio_file).sound_layouts;
  if (shape.backdrop.kind == Backdrop::Kind::Video) {
    plan.pixel_format = info.pixel_format;
    plan.sample_aspect = info.sample_aspect;
    plan.field_order = picture.field_order;
    plan.shown_size = {info.width, info.height};
    if (streams.stored_width && streams.stored_height)
      plan.source_size = streams.turned ? std::make_pair(streams.stored_height, streams.stored_width)
                                        : std::make_pair(streams.stored_width, streams.stored_height);
  }
  return plan;
}

// A started encoder and the descriptors its job's threads take over.
struct Encoder {
  Child child;
  std::optional<fs::path> graph_file;
  int progress_fd = -1, err_fd = -1, in_fd = -1;
};

Result<Encoder> start_encoder(const ExportPlan& plan, const fs::path& part) {
  Encoder e;
  std::optional<std::string> graph = plan.graph();
  if (graph) {
    e.graph_file = graph_file_of(part);
    if (auto w = files::write_file(*e.graph_file, *graph); !w.ok())
      return Err("Could not write the export's filter graph: " + w.error());
  }
  std::vector<std::string> args = plan.args(part, e.graph_file, ffmpeg_major());
  if (log::enabled(log::Level::info)) {
    std::string line = "export with " + plan.encoder + ": ffmpeg";
    for (const auto& a : args) line += " " + a;
    log::info(line + " (graph: " + (graph ? *graph : std::string("none")) + ")");
  }

  SpawnOptions so;
  so.in = plan.band ? Stdio::Pipe : Stdio::Null;
  so.out = Stdio::Pipe;
  so.err = Stdio::Pipe;
  auto spawned = spawn_process(bundled_tool("ffmpeg"), args, so);
  if (!spawned.ok()) return Err("FFmpeg could not start: " + spawned.error());
  e.child = std::move(spawned).value();
  e.progress_fd = e.child.release_stdout();
  if (e.progress_fd < 0) return Err("Failed to capture stdout");
  e.err_fd = e.child.release_stderr();
  if (e.err_fd < 0) {
    ::close(e.progress_fd);
    return Err("Failed to capture stderr");
  }
  // The writer owns the encoder's input from here on: a private descriptor
  // that no other child inherits.
  if (plan.band) {
    e.in_fd = fcntl(e.child.stdin_fd(), F_DUPFD_CLOEXEC, 0);
    e.child.close_stdin();
  }
  return e;
}

// Starts the job's threads and enters it in the table; gives its id.
std::string start_job(App& app, Target target, Encoder encoder, const std::optional<Band>& band, double fps,
                      std::optional<Canvas> canvas, double duration, OutputFormat format, ExpectedLength expected) {
  int err_fd = encoder.err_fd;
  auto collector = start_worker<std::string>([err_fd] { return collect_stream(err_fd); });
  auto job = std::make_shared<Job>();
  job->claim = std::move(target.claim);
  job->part = target.part;
  job->output = target.output;
  job->band = band;
  job->error = std::make_shared<ErrorSlot>();
  job->cancelled = std::make_shared<std::atomic<bool>>(false);
  job->child = std::make_shared<ChildSlot>();
  job->child->child = std::move(encoder.child);
  job->ended = std::make_shared<EncoderEnd>();
  std::shared_ptr<CaptionEnd> captions_end;
  if (band) {
    auto [tx, rx] = Channel<Msg>::make(kFrameQueue);
    job->frames.emplace(std::move(tx));
    Band b = *band;
    auto err = job->error;
    int in_fd = encoder.in_fd;
    captions_end = std::make_shared<CaptionEnd>(-1);
    // The output's frames and one more: caption frames past them show nowhere.
    uint64_t limit = duration > 0 ? static_cast<uint64_t>(std::ceil(duration * fps - 1e-6)) + 1 : 0;
    job->writer.emplace(
        [rx = std::move(rx), in_fd, b, fps, err, limit, captions_end, c = std::move(*canvas)]() mutable {
          write_frames(std::move(rx), in_fd, b, fps, err, std::move(c), limit, captions_end);
        });
  }
  // The id exists before the threads start, so every progress event carries it.
  std::string id = new_uuid();
  MonitorInputs mi;
  mi.app = &app;
  mi.job = id;
  mi.graph_file = encoder.graph_file;
  mi.child = job->child;
  mi.collector = std::move(collector);
  mi.cancelled = job->cancelled;
  mi.ended = job->ended;
  mi.captions_end = std::move(captions_end);
  mi.writer_error = job->error;
  mi.total_us = std::max(1000000.0 * duration, 1.0);
  mi.duration = duration;
  mi.expected = std::move(expected);
  mi.part = job->part;
  mi.format = format;
  mi.progress_fd = encoder.progress_fd;
  job->monitor.emplace(start_worker<Status>([mi = std::move(mi)]() mutable { return monitor_export(std::move(mi)); }));
  app.state<Exports>().insert(id, job);
  return id;
}

// The length a whole encode reaches. A generated picture lasts the export's
// duration. The source's own lasts as long as its picture stream, which a
// late subtitle, data or chapter track can outlast, and through cuts the kept
// part of it; a source cut short passes the probe, and its encoder succeeds
// where the picture ends.
ExpectedLength expected_length(const ExportOptions& o, const VideoInfo& info, const ExportShape& shape,
                               const ExportPlan& plan) {
  ExpectedLength e;
  e.fps = o.fps;
  e.picture = shape.duration;
  e.source_duration = shape.duration;
  if (shape.backdrop.kind != Backdrop::Kind::Video) return e;
  e.source_picture = true;
  e.source_duration = mapped_duration(info, plan.sound_source() == SoundSource::Input0);
  double picture = mapped_duration(info, false);
  e.picture = picture;
  if (shape.keep) {
    e.keep = *shape.keep;
    // A kept range may reach half a second past the source's end.
    e.picture = 0;
    for (const auto& [start, end] : e.keep)
      e.picture += std::max(0.0, std::min(end, picture) - std::min(start, picture));
  }
  return e;
}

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

}  // namespace

Result<std::string> start_export(App& app, const ExportOptions& o) {
  ignore_sigpipe();
  TRY(std::optional<std::string> audio_file, cleaned_sound(o));
  TRY_STATUS(check_rate(o.fps));
  // The encoder test (starts of ffmpeg, most of what a start costs) runs
  // while the source is probed, in this process, and checked.
  GpuSearch gpu_search;
  // Only an MP4 reads the source's colours; they are read while it is probed.
  bool mp4 = o.format.value_or(OutputFormat::Mp4) == OutputFormat::Mp4;
  std::future<PictureColour> source_colour = std::async(mp4 ? std::launch::async : std::launch::deferred,
                                                        [path = o.video_path] { return read_picture_colour(path); });
  // Its sound tracks and its picture as ffmpeg hands it over, likewise.
  std::future<SourceStreams> source_streams = std::async(mp4 ? std::launch::async : std::launch::deferred,
                                                         [path = o.video_path] { return read_source_streams(path); });
  TRY(VideoInfo info, probe_video(o.video_path));
  TRY(ExportShape shape, check_export(o, info));
  PictureColour picture = mp4 && shape.backdrop.kind == Backdrop::Kind::Video ? source_colour.get() : PictureColour{};
  TRY(OutputColour colour, output_colour(shape, picture));
  TRY_STATUS(check_conversion_filters(colour));
  TRY(std::optional<Canvas> canvas, caption_canvas(o, info, shape, colour));
  GpuInfo gpu = gpu_search.result();
  SourceStreams streams = mp4 ? source_streams.get() : SourceStreams{};
  ExportPlan plan = plan_for(o, info, shape, gpu, audio_file, picture, colour, canvas, streams);
  TRY_STATUS(check_band_in_picture(plan));
  TRY(Target target, claim_target(app.state<Exports>(), o, shape.format));
  TRY(Encoder encoder, start_encoder(plan, target.part));
  return start_job(app, std::move(target), std::move(encoder), o.band, o.fps, std::move(canvas), shape.duration,
                   shape.format, expected_length(o, info, shape, plan));
}

Status send_frames(Exports& exports, const std::string& id, const FrameBatch& batch) {
  std::shared_ptr<Job> job = exports.get(id);
  if (!job) return Err("This export is not running.");
  auto refuse_with_stored = [&](const std::string& message) -> Status {
    if (message != kStoppedReading) return Err(message);
    // An encoder that stopped reading because its picture had ended (the
    // overlay's shortest=1) has done its work: what comes after is dropped.
    // One that failed says why itself.
    Status ended = job->ended->wait();
    if (ended.ok() || !ended.error().empty()) return ended;
    return Err(message);
  };
  if (auto stored = job->error->get()) {
    return refuse_with_stored(*stored);
  }
  if (!batch.raw) return Err("expected raw caption frames");
  auto records = take_batch(batch.body.data(), batch.body.size(), batch.deflated, batch_rules(job->band));
  if (!records.ok()) {
    // Refused before its pixels are held, and failed as the frame writer
    // would have failed it, so that the finish reports it too.
    if (records.error() == kOutsideBand) job->error->set(kOutsideBand);
    return Err(records.error());
  }
  std::optional<FrameSender> sender;
  {
    std::lock_guard<std::mutex> g(job->frames_lock);
    if (job->frames) sender.emplace(*job->frames);
  }
  if (!sender) return Err("This export has stopped taking frames.");
  TRY(bool all_sent, run_blocking(
                         [s = std::move(*sender), r = std::move(*records)]() mutable -> Result<bool> {
                           return emit_batch(r, [&](Msg&& m) { return s.send(std::move(m)); });
                         },
                         ""));
  if (all_sent) return ok_status();
  return refuse_with_stored(job->error->get().value_or(kStoppedReading));
}

Result<std::string> finish_export(App& app, const std::string& id) {
  std::shared_ptr<Job> job = app.state<Exports>().remove(id);
  if (!job) return Err("This export is not running.");
  ClaimRelease release{*job};
  {
    std::optional<FrameSender> sender;
    std::lock_guard<std::mutex> g(job->frames_lock);
    if (job->frames) sender.emplace(std::move(*job->frames));
    job->frames.reset();
  }
  Status outcome = run_blocking(
      [job]() -> Status {
        std::optional<Worker<Status>> monitor = stop_threads(job);
        if (!monitor) return Err("export was already finished");
        auto r = monitor->join();
        if (!r) return Err("export crashed");
        return *r;
      },
      "");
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
  app.emit("export-progress", progress_payload(100, 0, 0, id));
  return path_text(job->output);
}

Status cancel_export(Exports& exports, const std::string& id) {
  std::shared_ptr<Job> job = exports.remove(id);
  if (!job) return ok_status();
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
  return run_blocking(
      [job]() -> Status {
        std::optional<Worker<Status>> monitor = stop_threads(job);
        if (monitor) (void)monitor->join();
        discard(job->part);
        return ok_status();
      },
      "");
}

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

}  // namespace morvela::exporting
