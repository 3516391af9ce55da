// whisper.cpp and ggml, loaded at their first use instead of with the
// program. ggml's CPU back end runs its threads on OpenMP (libgomp), which
// reads OMP_WAIT_POLICY once, in its library constructor; loaded with the
// program, that was before main, and the program had to start itself again
// with the variable set, loading its two hundred libraries twice before the
// window could show. Loaded here, libgomp comes in after the variable is set.
//
// Each function of the two libraries that the program uses is defined here
// under its own name and hands its call to the library's.
#include <dlfcn.h>
#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Without the libraries the program has no speech recognition at all; it
// used to refuse to start, and now stops at the first use, saying why.
[[noreturn]] void missing(const char* what) {
  std::fprintf(stderr, "speech recognition cannot be loaded: %s\n", what);
  std::abort();
}

void* library() {
  // libwhisper brings ggml and libgomp with it.
  static void* handle = [] {
    void* h = dlopen("libwhisper.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!h) missing(dlerror());
    return h;
  }();
  return handle;
}

template <class F>
F symbol(const char* name) {
  void* p = dlsym(library(), name);
  if (!p) missing(name);
  return reinterpret_cast<F>(p);
}

// ggml's threads wait for work without spinning: spinning threads take the
// processors from the one doing the work on a machine that other programs
// keep busy, and a transcription of seconds takes minutes. Set while the
// program has one thread, before main; a policy set by whoever started the
// program is kept (set it empty to see libgomp's default).
[[gnu::constructor]] void wait_passively() { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); }

}  // namespace

#define MORVELA_FORWARD(ret, name, params, args)                           \
  extern "C" ret name params {                                              \
    static const auto fn = symbol<decltype(&::name)>(#name);                \
    return fn args;                                                         \
  }

MORVELA_FORWARD(whisper_context_params, whisper_context_default_params, (), ())
MORVELA_FORWARD(whisper_context *, whisper_init_from_file_with_params, (const char * path_model, whisper_context_params params), (path_model, params))
MORVELA_FORWARD(whisper_state *, whisper_init_state, (whisper_context * ctx), (ctx))
MORVELA_FORWARD(void, whisper_free, (whisper_context * ctx), (ctx))
MORVELA_FORWARD(void, whisper_free_state, (whisper_state * state), (state))
MORVELA_FORWARD(void, whisper_log_set, (ggml_log_callback log_callback, void * user_data), (log_callback, user_data))
MORVELA_FORWARD(int, whisper_lang_max_id, (), ())
MORVELA_FORWARD(whisper_token, whisper_token_eot, (whisper_context * ctx), (ctx))
MORVELA_FORWARD(whisper_full_params, whisper_full_default_params, (whisper_sampling_strategy strategy), (strategy))
MORVELA_FORWARD(int, whisper_full, (whisper_context * ctx, whisper_full_params params, const float * samples, int n_samples), (ctx, params, samples, n_samples))
MORVELA_FORWARD(int, whisper_full_with_state, (whisper_context * ctx, whisper_state * state, whisper_full_params params, const float * samples, int n_samples), (ctx, state, params, samples, n_samples))
MORVELA_FORWARD(int, whisper_full_n_segments, (whisper_context * ctx), (ctx))
MORVELA_FORWARD(int, whisper_full_n_segments_from_state, (whisper_state * state), (state))
MORVELA_FORWARD(int64_t, whisper_full_get_segment_t0, (whisper_context * ctx, int i_segment), (ctx, i_segment))
MORVELA_FORWARD(int64_t, whisper_full_get_segment_t0_from_state, (whisper_state * state, int i_segment), (state, i_segment))
MORVELA_FORWARD(int64_t, whisper_full_get_segment_t1, (whisper_context * ctx, int i_segment), (ctx, i_segment))
MORVELA_FORWARD(int64_t, whisper_full_get_segment_t1_from_state, (whisper_state * state, int i_segment), (state, i_segment))
MORVELA_FORWARD(const char *, whisper_full_get_segment_text, (whisper_context * ctx, int i_segment), (ctx, i_segment))
MORVELA_FORWARD(const char *, whisper_full_get_segment_text_from_state, (whisper_state * state, int i_segment), (state, i_segment))
MORVELA_FORWARD(int, whisper_full_n_tokens, (whisper_context * ctx, int i_segment), (ctx, i_segment))
MORVELA_FORWARD(int, whisper_full_n_tokens_from_state, (whisper_state * state, int i_segment), (state, i_segment))
MORVELA_FORWARD(const char *, whisper_full_get_token_text, (whisper_context * ctx, int i_segment, int i_token), (ctx, i_segment, i_token))
MORVELA_FORWARD(const char *, whisper_full_get_token_text_from_state, (whisper_context * ctx, whisper_state * state, int i_segment, int i_token), (ctx, state, i_segment, i_token))
MORVELA_FORWARD(whisper_token_data, whisper_full_get_token_data, (whisper_context * ctx, int i_segment, int i_token), (ctx, i_segment, i_token))
MORVELA_FORWARD(whisper_token_data, whisper_full_get_token_data_from_state, (whisper_state * state, int i_segment, int i_token), (state, i_segment, i_token))
MORVELA_FORWARD(whisper_vad_context_params, whisper_vad_default_context_params, (), ())
MORVELA_FORWARD(whisper_vad_params, whisper_vad_default_params, (), ())
MORVELA_FORWARD(whisper_vad_context *, whisper_vad_init_from_file_with_params, (const char * path_model, whisper_vad_context_params params), (path_model, params))
MORVELA_FORWARD(whisper_vad_segments *, whisper_vad_segments_from_samples, (whisper_vad_context * vctx, whisper_vad_params params, const float * samples, int n_samples), (vctx, params, samples, n_samples))
MORVELA_FORWARD(int, whisper_vad_segments_n_segments, (whisper_vad_segments * segments), (segments))
MORVELA_FORWARD(float, whisper_vad_segments_get_segment_t0, (whisper_vad_segments * segments, int i_segment), (segments, i_segment))
MORVELA_FORWARD(float, whisper_vad_segments_get_segment_t1, (whisper_vad_segments * segments, int i_segment), (segments, i_segment))
MORVELA_FORWARD(void, whisper_vad_free_segments, (whisper_vad_segments * segments), (segments))
MORVELA_FORWARD(void, whisper_vad_free, (whisper_vad_context * ctx), (ctx))
MORVELA_FORWARD(void, ggml_log_set, (ggml_log_callback log_callback, void * user_data), (log_callback, user_data))
MORVELA_FORWARD(void, ggml_backend_load_all, (), ())
MORVELA_FORWARD(size_t, ggml_type_size, (ggml_type type), (type))
MORVELA_FORWARD(int64_t, ggml_blck_size, (ggml_type type), (type))
MORVELA_FORWARD(enum ggml_type, ggml_ftype_to_ggml_type, (ggml_ftype ftype), (ftype))
MORVELA_FORWARD(ggml_fp16_t, ggml_fp32_to_fp16, (float x), (x))
