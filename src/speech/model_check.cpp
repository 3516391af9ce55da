/*
 * Walks a model file front to back, skipping bulk data, and answers an error at the first value
 * that does not hold. Both checks ask for the speech library, open a Reader, match the magic, read
 * the header, compare the weights it implies with the file size, and end in tensor_table(). The
 * Reader's position is the only state passed along, so reads must stay in file order. Sizes are
 * tested as positive before they are multiplied, in 128 bits, or used as divisors.
 */
#include "speech/model_check.h"

#include <ggml.h>
#include <whisper.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "common/text.h"
#include "speech/download.h"
#include "speech/libraries.h"

namespace morvela {

namespace fs = std::filesystem;

namespace {

using u128 = unsigned __int128;

// Sequential reads of a file whose size is known, refusing to go past its end.
class Reader {
 public:
  // Failures are kept in error_ rather than thrown. A failed ftello leaves size_ at -1, which
  // size() and left() would turn into a huge number, so open_error() has to be looked at before
  // anything else is asked.
  explicit Reader(const fs::path& p) : f_(std::fopen(p.c_str(), "rb")) {
    if (!f_) {
      error_ = os_error_text(errno);
      return;
    }
    if (fseeko(f_, 0, SEEK_END) != 0 || (size_ = ftello(f_)) < 0 || fseeko(f_, 0, SEEK_SET) != 0)
      error_ = "cannot seek";
  }
  ~Reader() {
    if (f_) std::fclose(f_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::string& open_error() const { return error_; }
  uint64_t size() const { return static_cast<uint64_t>(size_); }
  uint64_t left() const { return static_cast<uint64_t>(size_ - pos_); }
  // Puts the value together from little-endian bytes, whatever the host's order. The top byte is
  // widened to unsigned first, because shifting 0x80 or more by 24 would not fit a signed int. On
  // failure v keeps its old value.
  bool i32(int32_t& v) {
    unsigned char b[4];
    if (left() < 4 || std::fread(b, 1, 4, f_) != 4) return false;
    pos_ += 4;
    uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    v = static_cast<int32_t>(u);
    return true;
  }
  // The comparison is what finds a truncated file, since fseeko can move past the end without an
  // error. It also proves that n fits off_t before the narrowing casts.
  bool skip(u128 n) {
    if (n > left()) return false;
    if (n == 0) return true;
    if (fseeko(f_, static_cast<off_t>(n), SEEK_CUR) != 0) return false;
    pos_ += static_cast<off_t>(n);
    return true;
  }

 private:
  FILE* f_;
  off_t size_ = 0;
  off_t pos_ = 0;
  std::string error_;
};

// The weight types whisper.cpp maps a file type to without aborting.
bool known_file_type(int32_t ftype) { return (ftype >= 0 && ftype <= 3) || (ftype >= 7 && ftype <= 28); }

// Bytes of `elements` values of a ggml type.
u128 type_bytes(ggml_type t, u128 elements) {
  // Multiplies before dividing because quantised types are stored in blocks: 64 values of Q4_0, at
  // 18 bytes per block of 32, give 64 * 18 / 32 = 36 bytes.
  return elements * ggml_type_size(t) / static_cast<u128>(ggml_blck_size(t));
}

Status magic(Reader& r) {
  int32_t m;
  if (!r.i32(m) || static_cast<uint32_t>(m) != kGgmlMagic) return Err("no GGML magic");
  return ok_status();
}

Status positive(const char* what, int32_t v) {
  if (v <= 0) return Err(std::string(what) + " is " + std::to_string(v));
  return ok_status();
}

// The tensor records after the header: each names its shape and type, then
// holds its data. whisper.cpp reads them until the file ends.
Status tensor_table(Reader& r) {
  for (int index = 0; r.left() > 0; index++) {
    const std::string which = "tensor record " + std::to_string(index);
    // Fewer bytes than a record header: whisper.cpp meets the end and stops.
    if (r.left() < 12) return ok_status();
    int32_t n_dims = 0, length = 0, ttype = 0;
    if (!r.i32(n_dims) || !r.i32(length) || !r.i32(ttype)) return Err(which + " cannot be read");
    if (n_dims < 0 || n_dims > 4) return Err(which + " has " + std::to_string(n_dims) + " dimensions");
    // Starts at 1 so that a record with no dimensions counts as one value.
    u128 elements = 1;
    for (int i = 0; i < n_dims; i++) {
      int32_t ne;
      if (!r.i32(ne)) return Err(which + " runs past the end of the file");
      if (ne <= 0) return Err(which + " has a dimension of " + std::to_string(ne));
      elements *= static_cast<u128>(ne);
    }
    if (length <= 0) return Err(which + " has a name of " + std::to_string(length) + " bytes");
    if (!r.skip(static_cast<u128>(length))) return Err(which + " runs past the end of the file");
    // The range test comes first so that only values inside the enum reach ggml. The block size
    // must be positive because type_bytes() divides by it.
    if (ttype < 0 || ttype >= GGML_TYPE_COUNT || ggml_blck_size(static_cast<ggml_type>(ttype)) <= 0 ||
        ggml_type_size(static_cast<ggml_type>(ttype)) == 0)
      return Err(which + " has the unknown type " + std::to_string(ttype));
    // An F16 record with dimensions 3 and 4 holds 12 values, so 24 bytes are skipped to reach the
    // next record.
    if (!r.skip(type_bytes(static_cast<ggml_type>(ttype), elements)))
      return Err(which + " runs past the end of the file");
  }
  return ok_status();
}

}  // namespace

Status check_whisper_model(const fs::path& path) {
  // Must come before the ggml and whisper calls below, which abort the program when the library is
  // not loaded.
  TRY_STATUS(speech::speech_library());
  Reader r(path);
  if (!r.open_error().empty()) return Err("cannot read it: " + r.open_error());
  TRY_STATUS(magic(r));

  int32_t h[11];
  for (auto& v : h)
    if (!r.i32(v)) return Err("the header is cut short");
  // The names follow the order of the fields in the file. The first ten also line up with the
  // names array below; ftype stays out of the positive test because 0 is a valid type.
  const auto [n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx, n_text_state, n_text_head,
              n_text_layer, n_mels, ftype] = h;
  const char* names[10] = {"n_vocab",    "n_audio_ctx",  "n_audio_state", "n_audio_head", "n_audio_layer",
                           "n_text_ctx", "n_text_state", "n_text_head",   "n_text_layer", "n_mels"};
  for (int i = 0; i < 10; i++) TRY_STATUS(positive(names[i], h[i]));
  // whisper.cpp splits the states into heads and joins audio and text.
  if (n_audio_state % n_audio_head != 0 || n_text_state % n_text_head != 0 || n_audio_state != n_text_state)
    return Err("the state sizes do not match the heads");
  // A quantised file adds its quantisation version times the factor, which is 1000, to the type:
  // 2007 is type 7 at version 2.
  const int32_t type_field = ftype % GGML_QNT_VERSION_FACTOR;
  if (!known_file_type(type_field)) return Err("the weight type " + std::to_string(ftype) + " is unknown");
  const ggml_type wtype = ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(type_field));
  const ggml_type vtype = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;

  // The weights these sizes call for, which whisper.cpp allocates before it
  // reads them, must fit in the file (the small vectors left out).
  const u128 A = static_cast<u128>(n_audio_state), T = static_cast<u128>(n_text_state);
  // With 384 audio states, one audio layer takes 12 * 384 * 384 = 1769472 values, or 3538944 bytes
  // as F16. The sum is a lower bound held against the whole file, not only against what is left to
  // read.
  u128 weights = type_bytes(GGML_TYPE_F32, A * static_cast<u128>(n_audio_ctx)) +
                 type_bytes(vtype, 3 * static_cast<u128>(n_mels) * A) + type_bytes(vtype, 3 * A * A) +
                 static_cast<u128>(n_audio_layer) * type_bytes(wtype, 12 * A * A) +
                 type_bytes(GGML_TYPE_F32, T * static_cast<u128>(n_text_ctx)) +
                 type_bytes(wtype, T * static_cast<u128>(n_vocab)) +
                 static_cast<u128>(n_text_layer) * type_bytes(wtype, 16 * T * T);
  if (weights > r.size()) return Err("its sizes call for more weights than the file holds");

  int32_t n_mel, n_fft;
  if (!r.i32(n_mel) || !r.i32(n_fft)) return Err("the mel filters are cut short");
  // The spectrogram is built with these filters and fed in at n_mels rows.
  if (n_mel != n_mels || n_fft != 1 + WHISPER_N_FFT / 2)
    return Err("the mel filters are " + std::to_string(n_mel) + " by " + std::to_string(n_fft));
  // Each filter value is a 4-byte float: 80 by 201 filters take 64320 bytes.
  if (!r.skip(static_cast<u128>(n_mel) * static_cast<u128>(n_fft) * 4)) return Err("the mel filters are cut short");

  int32_t n_tokens;
  if (!r.i32(n_tokens)) return Err("the vocabulary is cut short");
  // Each pass has to read at least four bytes, so an inflated count ends at the end of the file. A
  // negative length turns into 2147483648 or more and is refused unless that many bytes remain.
  for (int32_t i = 0; i < n_tokens; i++) {
    int32_t len;
    if (!r.i32(len) || !r.skip(static_cast<uint32_t>(len))) return Err("the vocabulary runs past the end of the file");
  }
  // Tokens the file does not list are named by whisper.cpp, language tokens
  // by the languages it knows.
  const int languages = n_vocab - 51765 - (n_vocab >= 51865 ? 1 : 0);
  // Ids start at 0, so the highest one plus 1 is the number of languages. An n_vocab of 51865
  // gives 51865 - 51765 - 1 = 99.
  if (n_tokens < n_vocab && languages > whisper_lang_max_id() + 1)
    return Err("n_vocab " + std::to_string(n_vocab) + " names more languages than whisper.cpp knows");

  return tensor_table(r);
}

Status check_vad_model(const fs::path& path) {
  TRY_STATUS(speech::speech_library());
  Reader r(path);
  if (!r.open_error().empty()) return Err("cannot read it: " + r.open_error());
  TRY_STATUS(magic(r));
  int32_t type_len;
  if (!r.i32(type_len) || type_len < 0 || !r.skip(static_cast<u128>(type_len)))
    return Err("the model type is cut short");
  int32_t version[3], n_window, n_context;
  for (auto& v : version)
    if (!r.i32(v)) return Err("the header is cut short");
  if (!r.i32(n_window) || !r.i32(n_context)) return Err("the header is cut short");
  TRY_STATUS(positive("the window", n_window));
  TRY_STATUS(positive("the context", n_context));

  int32_t n_layers;
  if (!r.i32(n_layers)) return Err("the header is cut short");
  // whisper.cpp builds four encoder layers whatever the count says.
  if (n_layers < 4) return Err("there are " + std::to_string(n_layers) + " encoder layers");
  // Each layer is described by three 4-byte sizes, so a count the file cannot hold is refused
  // before the loop starts.
  if (static_cast<u128>(n_layers) * 12 > r.left()) return Err("the encoder layers run past the end of the file");
  u128 weights = type_bytes(GGML_TYPE_F16, 256 * 258);
  for (int32_t i = 0; i < n_layers; i++) {
    int32_t in = 0, out = 0, kernel = 0;
    if (!r.i32(in) || !r.i32(out) || !r.i32(kernel)) return Err("the encoder layers cannot be read");
    for (int32_t v : {in, out, kernel}) TRY_STATUS(positive("an encoder layer size", v));
    // Layers after the fourth add no weights, but their sizes are still read and tested, which
    // keeps the reader in step with the file.
    if (i < 4)
      weights += type_bytes(GGML_TYPE_F16, static_cast<u128>(kernel) * static_cast<u128>(in) * static_cast<u128>(out)) +
                 type_bytes(GGML_TYPE_F32, static_cast<u128>(out));
  }
  int32_t lstm_in, lstm_hidden, conv_in, conv_out;
  if (!r.i32(lstm_in) || !r.i32(lstm_hidden) || !r.i32(conv_in) || !r.i32(conv_out))
    return Err("the header is cut short");
  for (int32_t v : {lstm_in, lstm_hidden, conv_in, conv_out}) TRY_STATUS(positive("a decoder size", v));
  const u128 H = static_cast<u128>(lstm_hidden);
  // An lstm_hidden of 128 gives 65536 + 512 = 66048 floats, 264192 bytes, counted twice. lstm_in
  // and conv_out are only tested as positive and add nothing here.
  weights += 2 * type_bytes(GGML_TYPE_F32, H * 4 * H + 4 * H) + type_bytes(GGML_TYPE_F16, static_cast<u128>(conv_in));
  if (weights > r.size()) return Err("its sizes call for more weights than the file holds");

  return tensor_table(r);
}

}  // namespace morvela
