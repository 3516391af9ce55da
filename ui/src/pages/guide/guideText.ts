// The guide's texts and tables: the engine cards, the two local models it
// offers, the chat providers' lines, the feature cards and the four steps of
// how it works.
import type { IconName } from "../../controls/Icon";

export const ENGINE_CARDS: ReadonlyArray<{
  id: string;
  title: string;
  badge?: string;
  icon: IconName;
  meta: string;
  points: string[];
}> = [
  {
    id: "whisper",
    title: "Local Whisper",
    badge: "Recommended",
    icon: "cpu",
    meta: "Free · Offline · Private",
    points: [
      "Audio never leaves this computer",
      "Works without internet once a model is downloaded",
      "Speed depends on your CPU / GPU",
    ],
  },
  {
    id: "groq",
    title: "Groq",
    icon: "spark",
    meta: "Free tier · Fastest",
    points: ["A 10 minute video in seconds", "Needs a free Groq API key", "Audio is sent to Groq to transcribe"],
  },
  {
    id: "openai",
    title: "OpenAI",
    icon: "wand",
    meta: "Paid · Per minute",
    points: ["OpenAI Whisper in the cloud", "Needs an OpenAI key with credit", "Retired by OpenAI on 26 Feb 2027"],
  },
  {
    id: "deepgram",
    title: "Deepgram",
    icon: "captions",
    meta: "Paid · Per minute",
    points: ["Deepgram Nova speech models", "Needs a Deepgram API key", "Audio is sent to Deepgram to transcribe"],
  },
];

export const GUIDE_MODELS = [
  {
    name: "base",
    title: "Base",
    size: "142 MB",
    note: "The default. Quick on any computer, good on clear English speech.",
  },
  {
    name: "large-v3-turbo",
    title: "Large V3 Turbo",
    size: "1.6 GB",
    note: "Best for multiple languages — Hindi, Urdu, Arabic, Spanish and mixed speech. Slower on older machines.",
    badge: "Best for multi-language",
  },
] as const;

export const CHAT_LINES: Record<string, string> = {
  groq: "Free tier and fast. One Groq key also covers cloud transcription.",
  openai: "Paid, but only fractions of a cent per video.",
  gemini: "Free tier from Google AI Studio.",
};

export const FEATURES: ReadonlyArray<[IconName, string, string]> = [
  [
    "captions",
    "Word-level transcription",
    "Whisper writes every word with its exact timing — locally and offline, or in seconds through Groq, OpenAI or Deepgram.",
  ],
  [
    "palette",
    "Animated caption styles",
    "108 one-click templates, 77 highlight animations, 33 entry effects and 14 typography layouts with hero and accent words.",
  ],
  [
    "translate",
    "Translate & transliterate",
    "Transcribe 100 languages, translate with timing kept, or show Hindi as Hinglish, Urdu as Roman Urdu, Arabic as Arabizi. Full right-to-left support.",
  ],
  [
    "frame",
    "Platform safe zones",
    "See where TikTok, Reels and Shorts buttons cover the frame, and move captions clear of them in one click.",
  ],
  ["music", "Audio cleanup", "Reduce background noise and hum, and cut silences and filler words before transcribing."],
  [
    "scissors",
    "Precise editing",
    "Caption cards, a sentence editor and a timeline with waveform. Split, merge, retime and undo up to 50 steps.",
  ],
  ["grid", "Batch captioning", "Caption a whole folder of videos with one style and export them all in a single run."],
  [
    "export",
    "Sharp, fast export",
    "MP4 up to 4K with GPU encoding (NVENC, QuickSync), transparent caption overlays, or SRT for YouTube.",
  ],
];

export const HOW: ReadonlyArray<[IconName, string, string]> = [
  [
    "film",
    "Load a video",
    "Drop in any clip. Morvela reads it in place — your footage is never copied or uploaded to us.",
  ],
  [
    "captions",
    "Transcribe",
    "The engine you pick below turns speech into timed words. Add names and brand terms so they are spelled right.",
  ],
  ["palette", "Style and edit", "Pick a preset, tune fonts and animations, fix any word, translate or transliterate."],
  ["export", "Export", "Burn captions into an MP4, export a transparent overlay, or save an SRT file."],
];
