// The captions of bench_export_rtf as an ASS file, written by the interface's
// own ASS writer with the default caption style: sentences spoken at about
// 2.6 words a second with a pause after each, so the video has blank
// stretches between captions, as a real one does.
//
//   ui/node_modules/.bin/vite-node bench/export_ass.ts SECONDS WIDTH HEIGHT > captions.ass
import { writeSubtitleFile } from "../ui/src/subtitles/writers";
import { DEFAULT_CAPTION_STYLE } from "../ui/src/style/captionStyle";
import type { Word } from "../ui/src/model/word";

const [seconds, width, height] = process.argv.slice(2).map(Number);
const sentences = [
  "Captions make a video easy to follow",
  "The quick brown fox jumps over the lazy dog near the river bank",
  "Every word lights up as it is spoken",
  "The morning train leaves the station on time",
];
const words: Word[] = [];
let t = 0.5;
for (let s = 0; t < seconds; s++) {
  for (const [i, text] of sentences[s % sentences.length].split(" ").entries()) {
    const length = 0.25 + 0.03 * text.length;
    if (t + length > seconds) break;
    words.push({ text, start: t, end: t + length, confidence: 1, ...(i === 0 ? { line_start: true } : {}) });
    t += length + 0.08;
  }
  t += 1.5;
}
process.stdout.write(writeSubtitleFile("ass", words, { ...DEFAULT_CAPTION_STYLE }, { width, height }));
