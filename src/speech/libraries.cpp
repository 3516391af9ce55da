// whisper.cpp and ggml, loaded at their first use instead of with the
// program. ggml's CPU back end runs its threads on OpenMP (libgomp), which
// reads OMP_WAIT_POLICY once, in its library constructor; loaded with the
// program, that was before main, and the program had to start itself again
// with the variable set, loading its two hundred libraries twice before the
// window could show. Loaded here, libgomp comes in after the variable is set.
//
// Each function of the two libraries that the program uses is defined here
// under its own name and hands its call to the library's. The library and all
// of them are looked up together, once, by speech_library(): a machine without
// them, or with a build that lacks one, is told so by each speech command,
// and nothing else of the program depends on them.
#include "speech/libraries.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <cstdio>
#include <cstdlib>

#include "common/log.h"
#include "platform/library.h"
#include "platform/settings.h"

// return type, name, parameters, arguments (one library function a line)
// clang-format off
#define MORVELA_SPEECH_FUNCTIONS(X) \
  X(whisper_context_params, whisper_context_default_params, (), ()) \
  X(whisper_context *, whisper_init_from_file_with_params, (const char * path_model, whisper_context_params params), (path_model, params)) \
  X(whisper_state *, whisper_init_state, (whisper_context * ctx), (ctx)) \
  X(void, whisper_free, (whisper_context * ctx), (ctx)) \
  X(void, whisper_free_state, (whisper_state * state), (state)) \
  X(void, whisper_log_set, (ggml_log_callback log_callback, void * user_data), (log_callback, user_data)) \
  X(int, whisper_lang_max_id, (), ()) \
  X(whisper_token, whisper_token_eot, (whisper_context * ctx), (ctx)) \
  X(whisper_full_params, whisper_full_default_params, (whisper_sampling_strategy strategy), (strategy)) \
  X(int, whisper_full, (whisper_context * ctx, whisper_full_params params, const float * samples, int n_samples), (ctx, params, samples, n_samples)) \
  X(int, whisper_full_with_state, (whisper_context * ctx, whisper_state * state, whisper_full_params params, const float * samples, int n_samples), (ctx, state, params, samples, n_samples)) \
  X(int, whisper_full_n_segments, (whisper_context * ctx), (ctx)) \
  X(int, whisper_full_n_segments_from_state, (whisper_state * state), (state)) \
  X(int64_t, whisper_full_get_segment_t0, (whisper_context * ctx, int i_segment), (ctx, i_segment)) \
  X(int64_t, whisper_full_get_segment_t0_from_state, (whisper_state * state, int i_segment), (state, i_segment)) \
  X(int64_t, whisper_full_get_segment_t1, (whisper_context * ctx, int i_segment), (ctx, i_segment)) \
  X(int64_t, whisper_full_get_segment_t1_from_state, (whisper_state * state, int i_segment), (state, i_segment)) \
  X(const char *, whisper_full_get_segment_text, (whisper_context * ctx, int i_segment), (ctx, i_segment)) \
  X(const char *, whisper_full_get_segment_text_from_state, (whisper_state * state, int i_segment), (state, i_segment)) \
  X(int, whisper_full_n_tokens, (whisper_context * ctx, int i_segment), (ctx, i_segment)) \
  X(int, whisper_full_n_tokens_from_state, (whisper_state * state, int i_segment), (state, i_segment)) \
  X(const char *, whisper_full_get_token_text, (whisper_context * ctx, int i_segment, int i_token), (ctx, i_segment, i_token)) \
  X(const char *, whisper_full_get_token_text_from_state, (whisper_context * ctx, whisper_state * state, int i_segment, int i_token), (ctx, state, i_segment, i_token)) \
  X(whisper_token_data, whisper_full_get_token_data, (whisper_context * ctx, int i_segment, int i_token), (ctx, i_segment, i_token)) \
  X(whisper_token_data, whisper_full_get_token_data_from_state, (whisper_state * state, int i_segment, int i_token), (state, i_segment, i_token)) \
  X(whisper_vad_context_params, whisper_vad_default_context_params, (), ()) \
  X(whisper_vad_params, whisper_vad_default_params, (), ()) \
  X(whisper_vad_context *, whisper_vad_init_from_file_with_params, (const char * path_model, whisper_vad_context_params params), (path_model, params)) \
  X(whisper_vad_segments *, whisper_vad_segments_from_samples, (whisper_vad_context * vctx, whisper_vad_params params, const float * samples, int n_samples), (vctx, params, samples, n_samples)) \
  X(int, whisper_vad_segments_n_segments, (whisper_vad_segments * segments), (segments)) \
  X(float, whisper_vad_segments_get_segment_t0, (whisper_vad_segments * segments, int i_segment), (segments, i_segment)) \
  X(float, whisper_vad_segments_get_segment_t1, (whisper_vad_segments * segments, int i_segment), (segments, i_segment)) \
  X(void, whisper_vad_free_segments, (whisper_vad_segments * segments), (segments)) \
  X(void, whisper_vad_free, (whisper_vad_context * ctx), (ctx)) \
  X(void, ggml_log_set, (ggml_log_callback log_callback, void * user_data), (log_callback, user_data)) \
  X(void, ggml_backend_load_all, (), ()) \
  X(size_t, ggml_type_size, (ggml_type type), (type)) \
  X(int64_t, ggml_blck_size, (ggml_type type), (type)) \
  X(enum ggml_type, ggml_ftype_to_ggml_type, (ggml_ftype ftype), (ftype)) \
  X(ggml_fp16_t, ggml_fp32_to_fp16, (float x), (x))
// clang-format on

namespace morvela::speech {

namespace {

struct Functions {
#define MORVELA_FIELD(ret, name, params, args) decltype(&::name) name = nullptr;
  MORVELA_SPEECH_FUNCTIONS(MORVELA_FIELD)
#undef MORVELA_FIELD
};

Result<const Functions *> load() {
  const std::string not_installed = "Speech recognition is not installed: ";
  // libwhisper brings ggml and libgomp with it.
  auto library = open_library(setting("WHISPER_LIBRARY"));
  if (!library.ok()) return Err(not_installed + library.error());
  static Functions f;
#define MORVELA_LOOK_UP(ret, name, params, args)        \
  {                                                     \
    auto p = library_symbol(*library, #name);           \
    if (!p.ok()) return Err(not_installed + p.error()); \
    f.name = reinterpret_cast<decltype(f.name)>(*p);    \
  }
  MORVELA_SPEECH_FUNCTIONS(MORVELA_LOOK_UP)
#undef MORVELA_LOOK_UP
  return &f;
}

const Result<const Functions *> &loaded() {
  static const Result<const Functions *> functions = load();
  return functions;
}

// Every way into the libraries has asked speech_library() and stopped at its
// error, so the functions are there whenever one of them is called; reaching
// this without them is a fault of the program, said before it stops.
const Functions &functions() {
  const auto &f = loaded();
  if (f.ok()) return **f;
  log::error("a speech function was called without asking for the library first: " + f.error());
  std::abort();
}

// ggml's threads wait for work without spinning: spinning threads take the
// processors from the one doing the work on a machine that other programs
// keep busy, and a transcription of seconds takes minutes. Set while the
// program has one thread, before main; a policy set by whoever started the
// program is kept (set it empty to see libgomp's default).
[[gnu::constructor]] void wait_passively() { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); }

}  // namespace

Status speech_library() {
  const auto &f = loaded();
  if (!f.ok()) return f.err();
  return ok_status();
}

}  // namespace morvela::speech

#define MORVELA_FORWARD(ret, name, params, args) \
  extern "C" ret name params { return morvela::speech::functions().name args; }
MORVELA_SPEECH_FUNCTIONS(MORVELA_FORWARD)
#undef MORVELA_FORWARD
