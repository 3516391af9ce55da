/*
 * Removes noise from a file by placing the hop loop between two ffmpeg processes, one decoding the
 * input to raw 48 kHz floats and one encoding the cleaned samples to FLAC. clean_track starts both
 * and ties their pipes to run_hops through HopStreams. The encoder writes to a partial file, which
 * is handed to finish only after both processes have succeeded.
 */
#include "enhance/suppress_pass.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/text.h"
#include "enhance/cache.h"
#include "media/tools.h"
#include "platform/process.h"

namespace morvela::enhance {

namespace fs = std::filesystem;

VoiceEnhanceSettings settings_for(Strength strength) {
  VoiceEnhanceSettings s;
  s.channels = 1;
  s.post_filter_factor = 0.02f;
  s.attenuation_limit_db = attenuation_limit_db(strength);
  s.min_snr_db = -15.f;
  s.erb_stage_max_snr_db = 35.f;
  s.df_stage_max_snr_db = 35.f;
  s.mask_reduction = MaskReduction::Mean;
  s.post_filter = false;
  return s;
}

const char* const kUnreadableSound = "The sound of this file could not be read.";

Status clean_track(const std::string& input, const fs::path& output, const std::optional<fs::path>& model_path,
                   double duration, Strength strength, uint64_t channels, const CancelFlag& cancel,
                   const Progress& progress) {
  auto model = load_voice_model(model_path);
  if (!model.ok()) return Err("The voice model could not be loaded: " + model.error());
  VoiceEnhanceSettings settings = settings_for(strength);
  std::vector<std::unique_ptr<VoiceEnhancer>> enhancers;
  // An enhancer carries its noise estimate and overlap from hop to hop, so channels cannot share
  // one.
  for (uint64_t c = 0; c < channels; ++c) {
    auto e = VoiceEnhancer::create(*model, settings);
    if (!e.ok()) return Err("The voice model could not start: " + e.error());
    enhancers.push_back(std::move(e).value());
  }
  std::string ffmpeg = bundled_tool("ffmpeg");
  std::string ch = std::to_string(channels);
  SpawnOptions dec_opts;
  dec_opts.in = Stdio::Null;
  dec_opts.out = Stdio::Pipe;
  // Nothing reads the decoder's messages; its failure is noticed by its exit status instead.
  dec_opts.err = Stdio::Null;
  auto decoder = spawn_process(ffmpeg,
                               {"-nostdin", "-v", "error", "-i", tool_path_arg(input), "-vn", "-map", "0:a:0", "-ar",
                                "48000", "-ac", ch, "-f", "f32le", "-"},
                               dec_opts);
  if (!decoder.ok()) return Err("FFmpeg could not start: " + decoder.error());
  fs::path partial = partial_of(output);
  SpawnOptions enc_opts;
  enc_opts.in = Stdio::Pipe;
  enc_opts.out = Stdio::Null;
  enc_opts.err = Stdio::Pipe;
  auto encoder = spawn_process(ffmpeg,
                               {"-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", ch, "-i", "-",
                                "-c:a", "flac", tool_path_arg(partial.string())},
                               enc_opts);
  if (!encoder.ok()) {
    decoder->kill();
    decoder->wait();
    return Err("FFmpeg could not start: " + encoder.error());
  }
  Child& dec = *decoder;
  Child& enc = *encoder;

  // Stops and reaps both children. The partial file is removed last, when the encoder can no
  // longer write to it.
  auto fail = [&](const std::string& message) -> Status {
    enc.close_stdin();
    dec.close_stdout();
    dec.kill();
    enc.kill();
    dec.wait();
    enc.close_stderr();
    enc.wait();
    std::error_code ec;
    fs::remove(partial, ec);
    return Err(message);
  };
  if (dec.stdout_fd() < 0) return fail("No audio from ffmpeg");
  if (enc.stdin_fd() < 0) return fail("Cannot write to ffmpeg");

  HopStreams streams;
  uint64_t decoded = 0;
  streams.read = [&](unsigned char* buf, size_t len) -> Result<size_t> {
    for (;;) {
      ssize_t n = ::read(dec.stdout_fd(), buf, len);
      // A result of 0 is the end of the stream and is passed on as such; only a read interrupted
      // by a signal is tried again.
      if (n >= 0) {
        decoded += static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
      }
      if (errno != EINTR) return Err(os_error_text(errno));
    }
  };
  streams.write = [&](const unsigned char* data, size_t len) { return write_all(enc.stdin_fd(), data, len); };
  if (auto hops = run_hops(enhancers, streams, duration, cancel, progress); !hops.ok()) return fail(hops.error());
  // Sound ffmpeg cannot decode comes out as no samples at all, or as a failed
  // decoder: cleaning "nothing" would cache a silent track in its place.
  dec.close_stdout();
  // Checked while the encoder's input is still open, so a bad decode is dropped before the encoder
  // can complete its file.
  if (!dec.wait().success() || decoded == 0) return fail(kUnreadableSound);

  // Closing the input tells the encoder that the sound is complete; without it, ffmpeg would wait
  // for more and the drain below would not end.
  enc.close_stdin();
  std::string err;
  if (enc.stderr_fd() >= 0) drain_fd(enc.stderr_fd(), [&](const char* d, size_t l) { err.append(d, l); });
  enc.close_stderr();
  if (!valid_utf8(err)) err.clear();
  ProcessOutput st = enc.wait();
  std::error_code ec;
  if (!st.success()) {
    fs::remove(partial, ec);
    return Err("FFmpeg could not save the cleaned audio: " + std::string(trim_ascii_space(err)));
  }
  TRY_STATUS(finish(partial, output));
  // run_hops reports at most 99, so 100 is seen only when the output is in place.
  if (progress) progress(100.0);
  return ok_status();
}

}  // namespace morvela::enhance
