import type { CaptionStyle } from "../style/captionStyle";
import type { TimeRange } from "./cuts";
import type { Word } from "./word";

// How a word's text is shown: swear-word masking, added emojis, hidden emojis
// and hidden punctuation. The stored words never change.

export interface TextCleanupOptions {
  punctuation: boolean;
  emojis: boolean;
  profanity: boolean;
  addEmojis: boolean;
  /** Read by the subtitle writers only. */
  closeGaps?: boolean;
}

/** The clean-up switches of a style. */
export function textCleanupOptions(style: Partial<CaptionStyle>): TextCleanupOptions {
  return {
    punctuation: !!style.hide_punctuation,
    emojis: !!style.hide_emojis,
    profanity: !!style.mask_profanity,
    addEmojis: !!style.add_emojis,
    closeGaps: !!style.close_gaps,
  };
}

// ---------------------------------------------------------------- swear words (English)

const EXCEPTIONS: ReadonlySet<string> = new Set(["shitake", "mishit", "mishits", "mishitting"]);
const ANYWHERE: readonly string[] = ["fuck", "shit"];
const PREFIXES: readonly string[] = [
  "cunt",
  "bitch",
  "asshole",
  "arsehole",
  "dickhead",
  "cocksuck",
  "wank",
  "bollock",
  "twat",
  "nigger",
  "nigga",
  "faggot",
  "motherf",
];
const WHOLE_WORDS: ReadonlySet<string> = new Set([
  "ass",
  "asses",
  "arse",
  "arses",
  "jackass",
  "dumbass",
  "smartass",
  "fatass",
  "dick",
  "dicks",
  "cock",
  "cocks",
  "prick",
  "pricks",
  "pussy",
  "pussies",
  "bastard",
  "bastards",
  "slut",
  "sluts",
  "slutty",
  "whore",
  "whores",
  "tits",
  "titties",
  "piss",
  "pissed",
  "pissing",
  "fag",
  "fags",
  "spic",
  "kike",
]);

/** Lower case, NFKD, a to z only: accents fall away, other scripts vanish. */
function letterForm(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[^a-z]/g, "");
}

function listTest(form: string): boolean {
  if (form.length < 3 || EXCEPTIONS.has(form)) return false;
  return WHOLE_WORDS.has(form) || PREFIXES.some((p) => form.startsWith(p)) || ANYWHERE.some((a) => form.includes(a));
}

/** Whether the word is an English swear word, also when a letter is stretched ("fuuuuck"). */
export function isProfane(text: string): boolean {
  const form = letterForm(text);
  return listTest(form) || listTest(form.replace(/(.)\1{2,}/g, "$1")) || listTest(form.replace(/(.)\1{2,}/g, "$1$1"));
}

const LETTER = /^\p{L}$/u;
const LETTER_OR_DIGIT = /^[\p{L}\p{N}]$/u;

/** A swear word with every letter between its first and last letter shown as "*". */
export function maskProfanity(text: string): string {
  if (!isProfane(text)) return text;
  const chars = Array.from(text);
  const letters = chars.flatMap((c, i) => (LETTER.test(c) ? [i] : []));
  if (letters.length < 3) return text;
  const first = letters[0];
  const last = letters[letters.length - 1];
  return chars.map((c, i) => (i > first && i < last && LETTER.test(c) ? "*" : c)).join("");
}

export function countProfane(words: readonly Word[]): number {
  return words.reduce((n, w) => n + (isProfane(w.text) ? 1 : 0), 0);
}

const BLEEP_MARGIN = 0.04;

/** The swear words' times widened by 0.04 s, inside [0, duration], sorted and merged. */
export function bleepRanges(words: readonly Word[], duration: number): TimeRange[] {
  const ranges = words
    .filter((w) => w.end > w.start && isProfane(w.text))
    .map((w) => ({ start: Math.max(0, w.start - BLEEP_MARGIN), end: Math.min(duration, w.end + BLEEP_MARGIN) }))
    .filter((r) => r.end > r.start)
    .sort((a, b) => a.start - b.start);
  const out: TimeRange[] = [];
  for (const r of ranges) {
    const last = out[out.length - 1];
    if (last && r.start <= last.end) last.end = Math.max(last.end, r.end);
    else out.push(r);
  }
  return out;
}

/** The bleep range with start ≤ t < end, by binary search. */
export function bleepAt(ranges: readonly TimeRange[], t: number): TimeRange | undefined {
  let lo = 0;
  let hi = ranges.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const r = ranges[mid];
    if (t < r.start) hi = mid - 1;
    else if (t >= r.end) lo = mid + 1;
    else return r;
  }
  return undefined;
}

// ---------------------------------------------------------------- emojis

/** Each emoji with the English words that call it up. */
export const EMOJI_DICTIONARY: readonly (readonly [string, string])[] = [
  ["💰", "money cash dollar dollars rich wealth wealthy profit profits salary income"],
  ["🔥", "fire fires lit burn burning hottest insane"],
  ["❤️", "love loved loving heart hearts"],
  ["😂", "laugh laughing laughed funny hilarious lol joke jokes"],
  ["😊", "happy happiness smile smiling glad"],
  ["😢", "sad cry crying cried tears"],
  ["😱", "scary scared shocking shocked terrifying omg"],
  ["🤯", "mindblowing mind-blowing unbelievable crazy"],
  ["😎", "cool awesome"],
  ["💡", "idea ideas tip tips hack hacks insight lightbulb"],
  ["🧠", "brain brains smart genius intelligent"],
  ["🚀", "rocket launch launched launching growth skyrocket boost"],
  ["🏆", "win wins winner winning won champion victory trophy"],
  ["🎯", "goal goals target targets"],
  ["💯", "perfect hundred percent guaranteed"],
  ["💪", "strong strength power powerful muscle workout gym"],
  ["💥", "boom explode explosion bang"],
  ["✅", "success successful correct approved"],
  ["❌", "wrong mistake mistakes fail failed failure"],
  ["⚠️", "warning danger dangerous careful risk risky"],
  ["🛑", "stop stopped"],
  ["🎉", "party celebrate celebration congratulations congrats"],
  ["🎁", "gift gifts bonus giveaway"],
  ["⏰", "deadline hurry clock alarm"],
  ["📈", "increase grow growing sales revenue stocks"],
  ["📉", "decrease crash loss losses"],
  ["💼", "business job career office boss"],
  ["📱", "phone phones iphone android"],
  ["💻", "computer laptop coding software"],
  ["🤖", "ai robot robots chatgpt claude"],
  ["🎵", "music song songs sing singing"],
  ["🎥", "video videos film movie camera"],
  ["🎮", "game games gaming"],
  ["📚", "book books learn learning study studying"],
  ["🍔", "food eat eating hungry burger pizza"],
  ["☕", "coffee tea"],
  ["🌍", "world global earth planet travel country"],
  ["✈️", "flight airport plane trip vacation"],
  ["🏠", "house"],
  ["🚗", "car cars drive driving"],
  ["🐶", "dog dogs puppy"],
  ["🐱", "cat cats kitten"],
  ["☀️", "sun sunny summer"],
  ["❄️", "snow winter cold freezing"],
  ["😴", "sleep sleeping tired asleep"],
  ["👀", "eyes"],
  ["🤫", "secret secrets"],
  ["🙏", "thank thanks grateful pray"],
  ["🤝", "deal partner partnership team"],
  ["⭐", "star stars amazing"],
  ["💎", "diamond gem premium luxury valuable"],
  ["🔑", "unlock"],
  ["🩺", "health healthy doctor medicine"],
];

const EMOJI_LOOKUP: ReadonlyMap<string, string> = (() => {
  const map = new Map<string, string>();
  for (const [emoji, words] of EMOJI_DICTIONARY) {
    for (const word of words.split(" ")) if (!map.has(word)) map.set(word, emoji);
  }
  return map;
})();

const PICTOGRAPHIC = /\p{Extended_Pictographic}/u;
const EMOJI_CHARS = /[\p{Extended_Pictographic}\u{1F1E6}-\u{1F1FF}\u{1F3FB}-\u{1F3FF}\u200D\uFE0F\u20E3]/gu;

/** The dictionary's emoji for a word, or nothing (also when the text already holds one). */
export function emojiFor(text: string): string | undefined {
  if (PICTOGRAPHIC.test(text)) return undefined;
  const form = text
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[^\p{L}\p{N}'-]/gu, "")
    .replace(/^['-]+|['-]+$/g, "");
  if (form === "") return undefined;
  const found = EMOJI_LOOKUP.get(form);
  if (found) return found;
  if (form.endsWith("'s")) return EMOJI_LOOKUP.get(form.slice(0, -2));
  return undefined;
}

/** The text with its emoji after its last letter or digit, before any trailing punctuation. */
export function addEmoji(text: string): string {
  const emoji = emojiFor(text);
  if (!emoji) return text;
  const chars = Array.from(text);
  let last = -1;
  chars.forEach((c, i) => {
    if (LETTER_OR_DIGIT.test(c)) last = i;
  });
  if (last < 0) return text;
  return [...chars.slice(0, last + 1), " ", emoji, ...chars.slice(last + 1)].join("");
}

// ---------------------------------------------------------------- punctuation

const PUNCTUATION: ReadonlySet<string> = new Set(
  Array.from(
    ".,!?;:\u2026\"\u201C\u201D\u201E\u2018\u2019'`()[]{}\u00AB\u00BB\u2039\u203A\u2014\u2013-\u00BF\u00A1\u060C\u061B\u061F\u06D4\u0964\u0965",
  ),
);

function withoutPunctuation(text: string): string {
  const chars = Array.from(text);
  return chars
    .filter((c, i) => {
      if (!PUNCTUATION.has(c)) return true;
      const before = chars[i - 1];
      const after = chars[i + 1];
      // A mark between two letters or digits is part of the word: don't, 3.5, e-mail.
      return before !== undefined && after !== undefined && LETTER_OR_DIGIT.test(before) && LETTER_OR_DIGIT.test(after);
    })
    .join("");
}

/** A word's text as it is shown; empty means the word is not drawn. */
export function cleanWordText(text: string, options: TextCleanupOptions): string {
  let out = text;
  if (options.profanity) out = maskProfanity(out);
  if (options.addEmojis) out = addEmoji(out);
  if (options.emojis) out = out.replace(EMOJI_CHARS, "");
  if (options.punctuation) out = withoutPunctuation(out);
  return out.trim();
}
