// Subtitle and transcript files written by the interface itself: SRT,
// WebVTT, ASS with per-word styling, and a plain-text transcript. Captions
// are grouped and cleaned exactly as the preview shows them, and a style
// field that holds no value is written as its default, as the painter draws it.

import { buildCaptions, closeGapEnd, rowBreaksOfKept, type Caption } from "../model/captions";
import { drawsNothingUnder, lastCaptionAt } from "../model/captionAt";
import { cleanWordText, maskProfanity, textCleanupOptions, type TextCleanupOptions } from "../model/textCleanup";
import type { Word } from "../model/word";
import { DEFAULT_CAPTION_STYLE, captionStyleFor, withDefaults, type CaptionStyle } from "../style/captionStyle";
import { hasExplicitXY, layoutFor, rowCentres, type LayoutWord } from "../engine/layouts";
import { drawnRgba, hexByte, type Role } from "../style/colour";
import { inLetterCase, wordFaces } from "../style/wordFace";

export type SubtitleValue = "srt" | "vtt" | "ass" | "txt";

export interface SubtitleFormat {
  value: SubtitleValue;
  label: string;
  note: string;
  extension: string;
}

export const SUBTITLE_FORMATS: readonly SubtitleFormat[] = Object.freeze([
  { value: "srt", label: "SRT", note: "Plain subtitles; YouTube, Premiere, every player", extension: "srt" },
  { value: "vtt", label: "WebVTT", note: "Subtitles for web players and HTML video", extension: "vtt" },
  {
    value: "ass",
    label: "ASS (styled)",
    note: "Your font, colours, outline and position, words lit as spoken",
    extension: "ass",
  },
  { value: "txt", label: "Plain text", note: "The transcript as paragraphs, no timings", extension: "txt" },
] as SubtitleFormat[]);

export type WriterOptions = TextCleanupOptions;

export interface FrameSize {
  width: number;
  height: number;
}

/** A caption as a file shows it from `start` to `end`: one of the stretches in which the preview shows it. */
export interface Cue {
  caption: Caption;
  kept: number[];
  texts: string[];
  start: number;
  end: number;
}

/** A caption a file can hold: it has a cue text and a start, and `until` is the end the preview holds it to. */
interface Shown {
  caption: Caption;
  kept: number[];
  texts: string[];
  text: string;
  start: number;
  until: number;
}

/** A stretch of time in which the preview shows one caption. */
interface Stretch {
  shown: Shown;
  start: number;
  end: number;
}

/** A word's text as one line: a line break, carriage return or tab would end a cue early in SRT and WebVTT. */
function oneLine(text: string): string {
  return text.replace(/[\r\n\t]+/g, " ");
}

/** `t` as a number when it is a finite one, else `fallback`. */
function finite(t: unknown, fallback: number): number {
  const n = Number(t);
  return Number.isFinite(n) ? n : fallback;
}

/** The shortest a cue lasts: a caption of no length is still shown for this long. */
const MIN_CUE = 0.01;

/**
 * The whole-video style the captions are cleaned and judged by: `style` (the
 * defaults without one) with the writer's clean-ups. A caption's own style
 * takes its clean-ups from it.
 */
function cleanedBy(options: WriterOptions, style: CaptionStyle = DEFAULT_CAPTION_STYLE): CaptionStyle {
  return {
    ...style,
    hide_punctuation: options.punctuation,
    hide_emojis: options.emojis,
    mask_profanity: options.profanity,
    add_emojis: options.addEmojis,
  };
}

/**
 * A caption as a file holds it: its kept words and their texts, cleaned by
 * its own style as the painter cleans them, its cue text, and its end after
 * close-gaps, never before its start. Undefined for a caption that starts at
 * no time: the preview never shows it.
 */
function shownCaption(
  captions: readonly Caption[],
  i: number,
  video: CaptionStyle,
  closeGaps: boolean,
): Shown | undefined {
  const caption = captions[i];
  const start = Number(caption.start);
  if (!Number.isFinite(start)) return undefined;
  const options = textCleanupOptions(captionStyleFor(video, caption.words[0]));
  const kept: number[] = [];
  const texts: string[] = [];
  caption.words.forEach((w, k) => {
    const t = oneLine(cleanWordText(String(w.text ?? ""), options));
    if (t) {
      kept.push(k);
      texts.push(t);
    }
  });
  const breaks = rowBreaksOfKept(caption.words, kept);
  let text = "";
  texts.forEach((t, k) => {
    text += k === 0 ? t : (breaks[k] ? "\n" : " ") + t;
  });
  const own = finite(caption.end, start);
  const until = Math.max(start, closeGaps ? closeGapEnd(own, captions[i + 1]?.start) : own);
  return { caption, kept, texts, text, start, until };
}

/**
 * One cue for each stretch of time in which the preview shows the same
 * caption, in time order: at every moment the caption on top by the rule the
 * preview and the editor's tools read (`lastCaptionAt`), the last in list
 * order that holds it, passing over a caption its own style cleans away. So
 * a caption dragged inside a longer one shows alone and the longer one
 * resumes after it, and a caption the preview never shows writes nothing.
 * Players stack cues that overlap, where the preview shows one caption at a
 * time. A caption holds from its start to its end after close-gaps, and one
 * of no length for `MIN_CUE`, which a caption later in the list still takes
 * over.
 */
function cueStretches(
  words: readonly Word[],
  wordsPerCaption: number,
  options: WriterOptions,
  style?: CaptionStyle,
): Stretch[] {
  const captions = buildCaptions(words, wordsPerCaption);
  const video = cleanedBy(options, style);
  const cleanedAway = drawsNothingUnder(captions, video);
  const shown = captions.map((_, i) =>
    cleanedAway(i) ? undefined : shownCaption(captions, i, video, !!options.closeGaps),
  );
  // The times a file holds each caption. One it cannot hold holds no time,
  // at the start before it, so the starts stay in order for the search.
  let before = -Infinity;
  const held = shown.map((c) => {
    if (!c) return { start: before, end: -Infinity };
    before = c.start;
    return { start: c.start, end: Math.max(c.until, c.start + MIN_CUE) };
  });
  const times = Float64Array.from(held.flatMap((h) => (h.end > h.start ? [h.start, h.end] : []))).sort();
  const out: Stretch[] = [];
  // Between two neighbouring times no caption starts or ends, so one caption shows throughout.
  for (let k = 0; k + 1 < times.length; k++) {
    const t = times[k];
    if (times[k + 1] === t) continue;
    const top = lastCaptionAt(held, t, { withEnd: false, closeGaps: false }, (i) => !shown[i]);
    if (top < 0) continue;
    const last = out.at(-1);
    if (last && last.shown === shown[top] && last.end === t) last.end = times[k + 1];
    else out.push({ shown: shown[top]!, start: t, end: times[k + 1] });
  }
  return out;
}

const cueOf = ({ shown: { caption, kept, texts }, start, end }: Stretch): Cue => ({ caption, kept, texts, start, end });

export function subtitleCues(words: readonly Word[], wordsPerCaption: number, options: WriterOptions): Cue[] {
  return cueStretches(words, wordsPerCaption, options).map(cueOf);
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

function clockParts(totalUnits: number, perSecond: number) {
  const units = totalUnits % perSecond;
  const seconds = Math.floor(totalUnits / perSecond);
  return { h: Math.floor(seconds / 3600), m: Math.floor(seconds / 60) % 60, s: seconds % 60, units };
}

function millis(t: number): number {
  return Math.max(0, Math.round(finite(t, 0) * 1000));
}

export function srtTime(t: number): string {
  const c = clockParts(millis(t), 1000);
  return `${pad(c.h)}:${pad(c.m)}:${pad(c.s)},${pad(c.units, 3)}`;
}

export function vttTime(t: number): string {
  const c = clockParts(millis(t), 1000);
  return `${pad(c.h)}:${pad(c.m)}:${pad(c.s)}.${pad(c.units, 3)}`;
}

export function assTime(t: number): string {
  const c = clockParts(Math.max(0, Math.round(finite(t, 0) * 100)), 100);
  return `${c.h}:${pad(c.m)}:${pad(c.s)}.${pad(c.units)}`;
}

export function writeSrt(words: readonly Word[], wordsPerCaption: number, options: WriterOptions): string {
  if (!words.length) return "";
  const lines: string[] = [];
  cueStretches(words, wordsPerCaption, options).forEach((cue, i) => {
    // SRT holds a caption of no length as it is: the cue ends at the caption's own end.
    const end = Math.min(cue.end, cue.shown.until);
    lines.push(String(i + 1), `${srtTime(cue.start)} --> ${srtTime(end)}`, cue.shown.text, "");
  });
  return lines.join("\n");
}

function vttEscape(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function vttPosition(style: CaptionStyle): string {
  if (typeof style.y === "number" && Number.isFinite(style.y)) return ` line:${Math.round(style.y)}%`;
  if (style.position === "top") return " line:5%";
  if (style.position === "center") return " line:50%";
  return "";
}

export function writeVtt(words: readonly Word[], given: CaptionStyle, options: WriterOptions): string {
  const style = withDefaults(given);
  const position = vttPosition(style);
  const lines = ["WEBVTT", ""];
  let n = 0;
  for (const cue of cueStretches(words, style.words_per_caption, options, style)) {
    // A WebVTT cue must end after it starts: one whose next cue starts in
    // the same millisecond is left out (the preview shows that next one).
    if (millis(cue.end) <= millis(cue.start)) continue;
    n++;
    lines.push(String(n), `${vttTime(cue.start)} --> ${vttTime(cue.end)}${position}`, vttEscape(cue.shown.text), "");
  }
  return lines.join("\n");
}

/** A byte as ASS writes it: two upper-case hexadecimal digits. */
const assByte = (n: number) => hexByte(n).toUpperCase();

/**
 * A colour's two parts as ASS writes them: its alpha byte, 00 for opaque,
 * which combines the colour's own alpha with `opacity`, and its blue, green
 * and red. The colour is read by the style's one colour reader, as the
 * painter and the template card read it, so a file shows every colour the
 * preview draws (a colour name, hsl(), a short hexadecimal form); a text it
 * refuses is white, there as here.
 */
function assParts(colour: string | undefined, opacity = 1): { alpha: string; bgr: string } {
  const op = Math.min(1, Math.max(0, Number.isFinite(opacity) ? opacity : 1));
  const [r, g, b, own] = drawnRgba(colour);
  return { alpha: assByte((1 - own * op) * 255), bgr: assByte(b) + assByte(g) + assByte(r) };
}

/** "&H" + alpha, blue, green, red (see `assParts`). */
export function assColour(colour: string | undefined, opacity = 1): string {
  const { alpha, bgr } = assParts(colour, opacity);
  return `&H${alpha}${bgr}`;
}

/** A font name safe inside an override block and a comma-separated Style line. */
export function assFontName(name: string | undefined): string {
  const clean = String(name ?? "")
    .replace(/\\/g, "/")
    .replace(/\{/g, "(")
    .replace(/\}/g, ")")
    .replace(/,/g, " ")
    .replace(/[\r\n]/g, " ")
    .trim();
  return clean || "Arial";
}

function assText(text: string): string {
  return text.replace(/\\/g, "/").replace(/\{/g, "(").replace(/\}/g, ")");
}

const RLM = "\u200F";

function styleLine(style: CaptionStyle): string {
  const boxOn = style.caption_bg_opacity > 0;
  const fields = [
    assFontName(style.font_name),
    String(Math.round(style.font_size)),
    assColour(style.font_color),
    assColour(style.font_color),
    boxOn ? assColour(style.caption_bg_color, style.caption_bg_opacity) : assColour(style.outline_color),
    "&HFF000000",
    style.font_weight === "normal" ? "0" : "-1",
    style.font_italic ? "-1" : "0",
    "0",
    "0",
    "100",
    "100",
    "0",
    "0",
    boxOn ? "3" : "1",
    boxOn ? String(Math.round(style.font_size * 0.18)) : String(Math.max(0, style.outline_size)),
    "0",
    "5",
    "0",
    "0",
    "0",
    // Encoding -1 has libass lay each event out as a whole, base direction
    // found from the text, so a right-to-left row reads from the right across
    // its one-block-per-word runs (with 1 the blocks go left to right).
    style.rtl ? "-1" : "1",
  ];
  return `Style: Morvela,${fields.join(",")}`;
}

/**
 * The "\k" of the lead-in and of each word, in centiseconds. Each word is
 * placed on the grid of the event's start as the file writes it (rounded to
 * a centisecond), and its "\k" reaches the next word's place there: rounding
 * each length on its own would let the errors add up over a long caption.
 * A word that would get 0 gets 1, and the next one a centisecond less, so
 * the running sum never drifts; a word whose next word was spoken before the
 * event starts keeps 0 (it is lit at once).
 */
export function karaokeTimes(
  starts: readonly number[],
  end: number,
  base: number,
): { leadIn: number; karaoke: number[] } {
  const origin = Math.round(base * 100);
  const at = (t: number) => Math.round(Math.max(t, base) * 100) - origin;
  const leadIn = starts.length ? Math.max(0, at(starts[0])) : 0;
  let reached = leadIn;
  const karaoke = starts.map((_, k) => {
    const next = k + 1 < starts.length ? starts[k + 1] : end;
    if (next <= base) return 0;
    const length = Math.max(1, at(next) - reached);
    reached += length;
    return length;
  });
  return { leadIn, karaoke };
}

function dialogueText(cue: Cue, style: CaptionStyle, frame: FrameSize): string {
  const cs = captionStyleFor(style, cue.caption.words[0]);
  const W = frame.width;
  const H = frame.height;
  let ax: number;
  let ay: number;
  if (hasExplicitXY(cs)) {
    ax = (cs.x! / 100) * W;
    ay = (cs.y! / 100) * H;
  } else {
    const s = Math.min(W, H) / 1080;
    ax = W / 2;
    ay = cs.position === "top" ? 50 * s : cs.position === "center" ? H / 2 : H - 70 * s;
  }

  const keptWords = cue.kept.map((k) => cue.caption.words[k]);
  const breaks = rowBreaksOfKept(cue.caption.words, cue.kept);
  // The rows are split from the words as recorded, as the painter splits them,
  // so the file's rows match the video even when a clean-up changes a word.
  const layoutWords: LayoutWord[] = keptWords.map((word, k) => {
    const w: LayoutWord = { text: word.text };
    if (keptWords[k].hero) w.hero = true;
    if (breaks[k]) w.row_break = true;
    return w;
  });
  const rows = layoutFor(cs.caption_layout)(layoutWords, cs);

  // Times in the event count from its start, which a file holds no earlier
  // than 0, and a word spoken before then counts as spoken: so each word lights
  // at its own time also in a caption that resumes after one shown inside it,
  // or one that starts before the video does.
  const base = Math.max(0, cue.start);
  const from = (t: number) => Math.max(t, base);
  const cueMs = (t: number) => Math.round((from(t) - base) * 1000);
  // A word time that is not a finite number reads as the caption's start, or for an end as the word's start.
  const starts = keptWords.map((word) => finite(word.start, cue.caption.start));
  const ends = keptWords.map((word, k) => finite(word.end, starts[k]));
  const faces = wordFaces(cs);
  const { leadIn, karaoke } = karaokeTimes(starts, cue.end, base);

  // Right to left, every word opens with a right-to-left mark: the row's base
  // direction is then right to left whatever its script, and words of a
  // left-to-right script are reversed one by one as the preview reverses
  // them, instead of keeping their order as one run.
  const mark = style.rtl ? RLM : "";
  const colourOf = (role: Role) => faces[role].colour;
  const lit = (role: Role) => role === "normal" && cs.highlight_current_word;
  // "\1c" changes a colour but keeps the alpha in force, which starts as the
  // style line's. When a colour of this line is see-through, every "\1c"
  // carries its own "\1a", so no word's alpha runs on into the next one; the
  // "\1c" then holds the colour alone, as libass reads an alpha of 80 or more
  // inside it as white.
  const written = rows
    .flat()
    .flatMap((e) => (lit(e.role) ? [colourOf(e.role), cs.highlight_color, cs.font_color] : [colourOf(e.role)]));
  const withAlpha = [style.font_color, ...written].some((c) => assParts(c).alpha !== "00");
  const fill = (colour: string) => {
    const { alpha, bgr } = assParts(colour);
    return withAlpha ? `\\1c&H${bgr}&\\1a&H${alpha}&` : `\\1c&H${alpha}${bgr}`;
  };
  const rowTexts: string[] = [];
  const heights: number[] = [];
  for (const row of rows) {
    let height = 0;
    const parts: string[] = [];
    for (const entry of row) {
      const k = entry.wordIndex;
      const role = entry.role;
      const face = faces[role];
      const size = Math.round(face.size);
      height = Math.max(height, size);
      let tags = `\\fs${size}\\fn${assFontName(face.family)}${fill(face.colour)}\\i${face.italic ? 1 : 0}\\b${face.weight === "normal" ? 0 : 1}`;
      if (lit(role)) {
        const a = cueMs(starts[k]);
        const b = cueMs(Math.min(ends[k], cue.end));
        tags += `\\t(${a},${a + 1},${fill(cs.highlight_color)})\\t(${b},${b + 1},${fill(cs.font_color)})`;
      }
      tags += `\\k${karaoke[k]}`;
      parts.push(`{${tags}}${mark}${assText(inLetterCase(cue.texts[k], face.letterCase))}`);
    }
    rowTexts.push(parts.join(" "));
    heights.push(height);
  }

  const stack = rowCentres(heights, cs.font_size, cs.line_gap, style.position, hasExplicitXY(cs));
  const centreY = ay + ((stack.centres[0] ?? 0) - (heights[0] ?? 0) / 2) + stack.blockHeight / 2;
  let text = `{\\an5\\pos(${Math.round(ax)},${Math.round(centreY)})}`;
  if (keptWords.length && starts[0] > base) text += `{\\k${leadIn}}`;
  return text + rowTexts.join("\\N");
}

export function writeAss(
  words: readonly Word[],
  given: CaptionStyle,
  frame: FrameSize,
  options: WriterOptions,
): string {
  const style = withDefaults(given);
  const lines = [
    "[Script Info]",
    "; Made with Morvela",
    "ScriptType: v4.00+",
    `PlayResX: ${frame.width}`,
    `PlayResY: ${frame.height}`,
    "ScaledBorderAndShadow: yes",
    "WrapStyle: 2",
    "YCbCr Matrix: TV.709",
    "",
    "[V4+ Styles]",
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
    styleLine(style),
    "",
    "[Events]",
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
  ];
  for (const cue of cueStretches(words, style.words_per_caption, options, style).map(cueOf)) {
    lines.push(
      `Dialogue: 0,${assTime(cue.start)},${assTime(cue.end)},Morvela,,0,0,0,,${dialogueText(cue, style, frame)}`,
    );
  }
  lines.push("");
  return lines.join("\n");
}

const SENTENCE_END = /[.!?…]["'”’)]*$/;

export function writeTranscript(words: readonly Word[], options: WriterOptions): string {
  const paragraphs: string[][] = [];
  let current: string[] = [];
  words.forEach((w, i) => {
    const raw = String(w.text ?? "");
    const text = oneLine((options.profanity ? maskProfanity(raw) : raw).trim());
    if (!text) return;
    const prev = i > 0 ? words[i - 1] : undefined;
    if (current.length && prev) {
      const pause = w.start - prev.end >= 1.5;
      const long = current.length >= 120 && SENTENCE_END.test(String(prev.text ?? "").trim());
      if (pause || long) {
        paragraphs.push(current);
        current = [];
      }
    }
    current.push(text);
  });
  if (current.length) paragraphs.push(current);
  return paragraphs.map((p) => p.join(" ")).join("\n\n") + "\n";
}

export function writeSubtitleFile(
  format: string,
  words: readonly Word[],
  given: CaptionStyle,
  frame: FrameSize,
): string {
  const style = withDefaults(given);
  const options = textCleanupOptions(style);
  switch (format) {
    case "vtt":
      return writeVtt(words, style, options);
    case "ass":
      return writeAss(words, style, frame, options);
    case "txt":
      return writeTranscript(words, options);
    default:
      return writeSrt(words, style.words_per_caption, options);
  }
}
