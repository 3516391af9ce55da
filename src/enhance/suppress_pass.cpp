#include "enhance/suppress_pass.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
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

Status clean_track(const std::string& input, const fs::path& output, const std::optional<fs::path>& model_path,
                   double duration, Strength strength, uint64_t channels, const CancelFlag& cancel,
                   const Progress& progress) {
  auto model = load_voice_model(model_path);
  if (!model.ok()) return Err("The voice model could not be loaded: " + model.error());
  VoiceEnhanceSettings settings = settings_for(strength);
  std::vector<std::unique_ptr<VoiceEnhancer>> enhancers;
  for (uint64_t c = 0; c < channels; ++c) {
    auto e = VoiceEnhancer::create(*model, settings);
    if (!e.ok()) return Err("The voice model could not start: " + e.error());
    enhancers.push_back(std::move(e).value());
  }
  const uint64_t H = static_cast<uint64_t>(enhancers[0]->hop_size());
  const uint64_t F = static_cast<uint64_t>(enhancers[0]->fft_size());
  const uint64_t L = static_cast<uint64_t>(enhancers[0]->lookahead());
  const uint64_t D = L * H + (F - H);

  std::string ffmpeg = bundled_tool("ffmpeg");
  std::string ch = std::to_string(channels);
  SpawnOptions dec_opts;
  dec_opts.in = Stdio::Null;
  dec_opts.out = Stdio::Pipe;
  dec_opts.err = Stdio::Null;
  auto decoder = spawn_process(ffmpeg,
                               {"-nostdin", "-v", "error", "-i", tool_path_arg(input), "-vn", "-map", "0:a:0", "-ar", "48000",
                                "-ac", ch, "-f", "f32le", "-"},
                               dec_opts);
  if (!decoder.ok()) return Err("FFmpeg could not start: " + decoder.error());
  fs::path partial = partial_of(output);
  SpawnOptions enc_opts;
  enc_opts.in = Stdio::Pipe;
  enc_opts.out = Stdio::Null;
  enc_opts.err = Stdio::Pipe;
  auto encoder = spawn_process(ffmpeg,
                               {"-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", ch, "-i", "-", "-c:a",
                                "flac", tool_path_arg(partial.string())},
                               enc_opts);
  if (!encoder.ok()) {
    decoder->kill();
    decoder->wait();
    return Err("FFmpeg could not start: " + encoder.error());
  }
  Child& dec = *decoder;
  Child& enc = *encoder;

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

  const size_t frame_bytes = channels * 4;
  std::vector<unsigned char> read_buf(H * frame_bytes, 0);
  std::vector<std::vector<float>> in_block(channels, std::vector<float>(H, 0.f));
  std::vector<std::vector<float>> out_block(channels, std::vector<float>(H, 0.f));
  std::vector<unsigned char> out_bytes;
  out_bytes.reserve(H * frame_bytes);
  uint64_t frames_read = 0, frames_written = 0, delay_left = D, flush_left = D / H + 2;
  bool end_of_input = false;
  double last_reported = -1.0;
  double total = duration * 48000.0;
  if (!(total >= 1.0)) total = 1.0;  // also catches NaN

  for (;;) {
    if (cancel && cancel->load()) return fail("Enhancement cancelled");
    size_t filled = 0;
    if (!end_of_input) {
      while (filled < read_buf.size()) {
        ssize_t n = ::read(dec.stdout_fd(), read_buf.data() + filled, read_buf.size() - filled);
        if (n < 0) {
          if (errno == EINTR) continue;
          return fail(os_error_text(errno));
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
      }
      if (filled < read_buf.size()) end_of_input = true;
    }
    if (filled < frame_bytes && end_of_input) {
      if (flush_left == 0) break;
      --flush_left;
    }
    uint64_t n = filled / frame_bytes;
    for (uint64_t c = 0; c < channels; ++c) {
      for (uint64_t i = 0; i < H; ++i) {
        float v = 0.f;
        if (i < n) std::memcpy(&v, read_buf.data() + (i * channels + c) * 4, 4);
        in_block[c][i] = v;
      }
    }
    frames_read += n;
    for (uint64_t c = 0; c < channels; ++c) {
      auto r = enhancers[c]->process_hop(in_block[c].data(), out_block[c].data());
      if (!r.ok()) return fail("The voice model failed: " + r.error());
    }
    out_bytes.clear();
    for (uint64_t k = 0; k < H; ++k) {
      if (delay_left > 0) {
        --delay_left;
        continue;
      }
      if (frames_written >= frames_read && end_of_input) break;
      for (uint64_t c = 0; c < channels; ++c) {
        float v = out_block[c][k];
        if (v > 1.f) v = 1.f;
        else if (v < -1.f) v = -1.f;  // NaN passes unchanged
        unsigned char b[4];
        std::memcpy(b, &v, 4);
        out_bytes.insert(out_bytes.end(), b, b + 4);
      }
      ++frames_written;
    }
    if (!out_bytes.empty() && !write_all(enc.stdin_fd(), out_bytes.data(), out_bytes.size()))
      return fail("FFmpeg stopped taking the cleaned audio");
    double pct = std::min(static_cast<double>(frames_read) / total * 100.0, 99.0);
    if (pct - last_reported >= 1.0) {
      if (progress) progress(pct);
      last_reported = pct;
    }
    if (frames_written >= frames_read && end_of_input) break;
  }

  enc.close_stdin();
  dec.close_stdout();
  dec.wait();
  std::string err;
  if (enc.stderr_fd() >= 0) drain_fd(enc.stderr_fd(), [&](const char* d, size_t l) { err.append(d, l); });
  enc.close_stderr();
  if (utf8_lossy(err) != err) err.clear();
  ProcessOutput st = enc.wait();
  std::error_code ec;
  if (!st.success()) {
    fs::remove(partial, ec);
    return Err("FFmpeg could not save the cleaned audio: " + std::string(trim(err)));
  }
  TRY_STATUS(finish(partial, output));
  if (progress) progress(100.0);
  return ok_status();
}

}  // namespace morvela::enhance
