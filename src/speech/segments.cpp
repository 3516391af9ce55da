/*
 * Turns the result of a whisper.cpp pass into timed words and removes repeated or stock text. The
 * pass is first copied out of the library into plain records; collect_segments then joins tokens
 * into words, moves their times to the original timeline and cleans each segment.
 * collapse_repetition_runs works later, across whole segments. Times come in as centiseconds and
 * leave as seconds, and no state is kept between calls.
 */
#include "speech/segments.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <whisper.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/log.h"
#include "common/text.h"
#include "common/unicode.h"

namespace morvela::whisper {

// ---------------------------------------------------------------- Unicode

std::string unicode_lower(const std::string& text) {
  // The root locale keeps the result the same on every machine: Turkish rules would lower "I" to a
  // dotless letter and break the phrase comparison.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// ---------------------------------------------------------------- reading whisper.cpp

std::vector<RawSegment> read_state(whisper_context* ctx, whisper_state* state) {
  // Texts are copied because the library's pointers belong to the state, which recover_gaps holds
  // for just one turn of its loop.
  std::vector<RawSegment> out;
  int n = whisper_full_n_segments_from_state(state);
  for (int i = 0; i < n; i++) {
    RawSegment seg;
    seg.t0 = whisper_full_get_segment_t0_from_state(state, i);
    seg.t1 = whisper_full_get_segment_t1_from_state(state, i);
    if (const char* t = whisper_full_get_segment_text_from_state(state, i)) seg.text = std::string(t);
    int nt = whisper_full_n_tokens_from_state(state, i);
    for (int k = 0; k < nt; k++) {
      whisper_token_data d = whisper_full_get_token_data_from_state(state, i, k);
      RawToken tok{d.id, d.p, d.t0, d.t1, std::nullopt};
      if (const char* t = whisper_full_get_token_text_from_state(ctx, state, i, k)) tok.text = std::string(t);
      seg.tokens.push_back(std::move(tok));
    }
    out.push_back(std::move(seg));
  }
  return out;
}

std::vector<RawSegment> read_context(whisper_context* ctx) {
  std::vector<RawSegment> out;
  int n = whisper_full_n_segments(ctx);
  for (int i = 0; i < n; i++) {
    RawSegment seg;
    seg.t0 = whisper_full_get_segment_t0(ctx, i);
    seg.t1 = whisper_full_get_segment_t1(ctx, i);
    if (const char* t = whisper_full_get_segment_text(ctx, i)) seg.text = std::string(t);
    int nt = whisper_full_n_tokens(ctx, i);
    for (int k = 0; k < nt; k++) {
      // Token data keeps the condensed (speech-only) times when voice detection
      // ran; they are mapped back with our own time map.
      whisper_token_data d = whisper_full_get_token_data(ctx, i, k);
      RawToken tok{d.id, d.p, d.t0, d.t1, std::nullopt};
      if (const char* t = whisper_full_get_token_text(ctx, i, k)) tok.text = std::string(t);
      seg.tokens.push_back(std::move(tok));
    }
    out.push_back(std::move(seg));
  }
  return out;
}

// ---------------------------------------------------------------- words

static const char* const kHallucinations[] = {
    "you",
    "字幕",
    "bye bye",
    "thank you",
    "subscribe",
    "untertitel",
    "sous-titres",
    "please subscribe",
    "see you next time",
    "like and subscribe",
    "thanks for watching",
    "ご視聴ありがとうございました",
};

// The size test counts bytes, so a lone Latin letter is refused while a single Japanese character
// (three bytes) passes. A stock phrase must be the whole text: "thank you for coming" stays.
bool is_hallucination(const std::string& text) {
  std::string trimmed(text::trim_white_space(text));
  if (trimmed.size() < 2) return true;
  std::string lower = unicode_lower(trimmed);
  for (const char* h : kHallucinations)
    if (lower == h) return true;
  auto pieces = text::split_ws(trimmed);
  if (pieces.size() >= 6) {
    // Looks for a text that opens with the same n words three times over. A third of the word
    // count is the limit that keeps 2 * n + k in range: 9 words allow n = 3, whose last index is
    // 8.
    size_t top = std::min<size_t>(pieces.size() / 3, 4);
    for (size_t n = 2; n <= top; n++) {
      bool loop = true;
      for (size_t k = 0; k < n && loop; k++) loop = pieces[k] == pieces[n + k] && pieces[k] == pieces[2 * n + k];
      if (loop) return true;
    }
  }
  return false;
}

// Keeps the first copy of a phrase of one to four words that comes at least four times in a row.
// The shortest phrase is tried first, and the kept words hold on to their own times.
std::vector<TimedWord> collapse_repeated_ngrams(std::vector<TimedWord> words) {
  const size_t n = words.size();
  std::vector<bool> keep(n, true);
  auto same = [&](size_t a, size_t b, size_t size) {
    for (size_t k = 0; k < size; k++)
      if (words[a + k].text != words[b + k].text) return false;
    return true;
  };
  size_t i = 0;
  while (i < n) {
    bool collapsed = false;
    for (size_t size = 1; size <= 4; size++) {
      if (i + 4 * size > n) break;
      size_t copies = 1;
      while (i + (copies + 1) * size <= n && same(i, i + copies * size, size)) copies++;
      if (copies >= 4) {
        // Copies are marked and removed at the end, so indexes stay valid during the scan. With
        // "go on" four times and then "now", size 2 finds 4 copies, marks words 2 to 7 and goes on
        // at word 8.
        for (size_t k = i + size; k < i + copies * size; k++) keep[k] = false;
        i += copies * size;
        collapsed = true;
        break;
      }
    }
    if (!collapsed) i++;
  }
  std::vector<TimedWord> out;
  for (size_t k = 0; k < n; k++)
    if (keep[k]) out.push_back(std::move(words[k]));
  return out;
}

// Each time is computed from the index, so neighbours meet exactly and rounding does not add up:
// from 10 s with a step of 0.5, the third word is 11.0 to 11.5. The 0.9 stands where measured
// words carry their mean token probability.
std::vector<TimedWord> evenly_timed_words(const std::vector<std::string>& pieces, double start, double step) {
  std::vector<TimedWord> out;
  for (size_t k = 0; k < pieces.size(); k++)
    out.push_back({pieces[k], start + static_cast<double>(k) * step, start + static_cast<double>(k + 1) * step, 0.9});
  return out;
}

static std::string two_decimals(double v) { return fixed(v, 2); }

std::vector<TranscribedSegment> collect_segments(const std::vector<RawSegment>& segments, bool vad_on, int eot,
                                                 Timing timing, const vad::TimeMap* map, double offset) {
  // A word under construction. It holds raw bytes because one UTF-8 character can be split over
  // two tokens; decoding waits until the word is whole. The count starts at 1, so the mean below
  // never divides by zero.
  struct Pending {
    std::string bytes;
    double start, end, psum;
    uint32_t count;
  };
  std::vector<TranscribedSegment> out;
  for (const auto& seg : segments) {
    double seg_start = static_cast<double>(seg.t0) / 100.0 + offset;
    double seg_end = static_cast<double>(seg.t1) / 100.0 + offset;
    // A segment reported as starting after its end starts at its end.
    if (seg_start > seg_end) seg_start = seg_end;

    std::vector<Pending> pending;
    bool even = timing == Timing::Even;
    if (!even) {
      for (const auto& tok : seg.tokens) {
        // Whisper's special tokens, timestamps among them, have ids from the end-of-text token
        // upward and are not speech.
        if (tok.id >= eot) continue;
        if (!tok.text) continue;
        int64_t t0 = tok.t0, t1 = tok.t1;
        if (timing == Timing::Mapped && map) {
          t0 = map->to_original(t0);
          t1 = map->to_original(t1);
        }
        double start = static_cast<double>(t0) / 100.0 + offset;
        double end = static_cast<double>(t1) / 100.0 + offset;
        const std::string& text = *tok.text;
        // A leading space opens a new word; other tokens extend the last one. " trans", "cri",
        // "be" become one word with the start of the first token and the end of the last.
        if (!pending.empty() && (text.empty() || text[0] != ' ')) {
          auto& w = pending.back();
          w.bytes += text;
          w.end = end;
          w.psum += tok.p;
          w.count += 1;
        } else {
          pending.push_back({text, start, end, static_cast<double>(tok.p), 1});
        }
      }
    }

    std::vector<TimedWord> words;
    for (const auto& pw : pending) {
      std::string text(text::trim_white_space(utf8_lossy(pw.bytes)));
      if (text.empty()) continue;
      // Keeps words inside the segment with starts that do not go backwards. In a segment from 10
      // to 12 s, a first word reported at 9.8 to 10.4 becomes 10.0 to 10.4.
      double lower = words.empty() ? seg_start : words.back().start;
      double start = std::min(std::max(pw.start, lower), seg_end);
      double end = std::min(std::max(pw.end, start), seg_end);
      words.push_back({std::move(text), start, end, pw.psum / pw.count});
    }

    bool trusted = !even && !words.empty();
    // After the clamping above, a difference means that the words leave part of the segment
    // uncovered. A segment starting at 10 s whose first word starts at 10.5 is over the 0.3 s
    // limit.
    if (trusted && (std::fabs(words.front().start - seg_start) > 0.3 || std::fabs(words.back().end - seg_end) > 0.3)) {
      log::warn("Token times disagree with segment " + two_decimals(seg_start) + "s-" + two_decimals(seg_end) +
                "s, spacing its words evenly");
      trusted = false;
    }
    if (!trusted) {
      auto pieces = text::split_ws(seg.text ? utf8_lossy(*seg.text) : std::string());
      // The lower bound of 1 avoids a division by zero when the segment has no text.
      double step = std::max(seg_end - seg_start, 0.0) / static_cast<double>(std::max<size_t>(pieces.size(), 1));
      words = evenly_timed_words(pieces, seg_start, step);
    }

    if (words.size() >= 4) words = collapse_repeated_ngrams(std::move(words));

    std::string text;
    for (size_t k = 0; k < words.size(); k++) {
      if (k) text += ' ';
      text += words[k].text;
    }
    if (text.empty()) continue;
    // Without voice detection the model also hears silence, where stock phrases tend to appear.
    // After detection, a spoken "thank you" is kept.
    if (!vad_on && is_hallucination(text)) continue;
    out.push_back({std::move(text), std::move(words), seg_start, seg_end});
  }
  return out;
}

// ---------------------------------------------------------------- repeated segments

std::string normalize_for_run(const std::string& text) {
  // Builds a comparison key: "Hello,  World!" gives "hello world". Just ASCII punctuation is
  // dropped, since bytes from 0x80 up are parts of longer characters.
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::ispunct(u)) continue;
    kept.push_back(c);
  }
  std::string joined;
  for (const auto& p : text::split_ws(utf8_lossy(kept))) {
    if (!joined.empty()) joined += ' ';
    joined += p;
  }
  return unicode_lower(joined);
}

// Three or more neighbours with equal keys become the first one, stretched to the end of the last:
// 0-2, 2-4 and 4-6 s give a single 0-6 s. Pairs stay, as people do repeat themselves once.
std::vector<TranscribedSegment> collapse_repetition_runs(std::vector<TranscribedSegment> segments) {
  if (segments.size() <= 2) return segments;
  std::vector<std::string> keys;
  keys.reserve(segments.size());
  for (const auto& s : segments) keys.push_back(normalize_for_run(s.text));
  std::vector<TranscribedSegment> out;
  size_t i = 0;
  while (i < segments.size()) {
    size_t j = i + 1;
    while (j < segments.size() && keys[j] == keys[i]) j++;
    if (j - i >= 3) {
      TranscribedSegment merged = std::move(segments[i]);
      merged.end = segments[j - 1].end;
      out.push_back(std::move(merged));
    } else {
      for (size_t k = i; k < j; k++) out.push_back(std::move(segments[k]));
    }
    i = j;
  }
  return out;
}

}  // namespace morvela::whisper
