// Whether the first-run guide was completed on this computer, and the
// guide's own small rules.
import { pageStorage, readItem, writeItem, type ReadStorage, type WriteStorage } from "../../lib/storage";

export const ONBOARDED_KEY = "morvela_onboarded";

/** Completed only when the mark is exactly "1"; an unreadable storage counts as completed, so the guide stays away. */
export function isOnboarded(storage: ReadStorage | null | undefined = pageStorage()): boolean {
  return readItem(storage, ONBOARDED_KEY, "1") === "1";
}

/** Writes the mark; a failed write is ignored (the guide then shows again next start). */
export function markOnboarded(storage: WriteStorage | null | undefined = pageStorage()): void {
  writeItem(storage, ONBOARDED_KEY, "1");
}

export const GUIDE_STEPS = [
  { id: "welcome", label: "Welcome", hint: "What Morvela is", title: "Animated captions, timed to every word." },
  { id: "features", label: "Features", hint: "What you can make", title: "Everything you need to caption a video" },
  {
    id: "how",
    label: "How it works",
    hint: "Four steps to a clip",
    title: "From raw clip to captioned video in four steps",
  },
  { id: "engine", label: "Transcription", hint: "Required", title: "Choose how Morvela transcribes" },
  { id: "ai", label: "AI features", hint: "Optional", title: "Turn on AI translation" },
  { id: "ready", label: "Ready", hint: "Review and start", title: "Morvela is ready" },
] as const;

export const LAST_STEP = GUIDE_STEPS.length - 1;

/** The forward button's label on a step (0-based). */
export function forwardLabel(step: number, engineReady: boolean, aiReady: boolean): string {
  if (step === LAST_STEP) return "Start captioning";
  if (step === 0) return "Take the tour";
  if (step === 2) return "Set up Morvela";
  if (step === 3 && !engineReady) return "Continue without it";
  if (step === 4 && !aiReady) return "Skip for now";
  return "Continue";
}

/** Whether the chosen engine can transcribe: a local model installed, or a cloud key stored. */
export function isEngineReady(
  source: string,
  whisperModel: string,
  installed: ReadonlySet<string> | null,
  hasKey: (provider: string) => boolean,
): boolean {
  if (source === "whisper") return installed !== null && installed.has(whisperModel);
  return hasKey(source);
}
