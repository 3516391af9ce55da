import { isRecord } from "../lib/isRecord";
export type NoiseStrength = "light" | "medium" | "strong";
export type HumFilter = "off" | "50" | "60";

/** What is done to a project's sound; sent to the backend's clean-up, which ignores `bleep`. */
export interface AudioSettings {
  enhance: boolean;
  strength: NoiseStrength;
  hum: HumFilter;
  boost: boolean;
  loudness: boolean;
  /** Bleep swear words in the export. */
  bleep: boolean;
}

export const DEFAULT_AUDIO_SETTINGS: Readonly<AudioSettings> = Object.freeze({
  enhance: false,
  strength: "medium",
  hum: "off",
  boost: false,
  loudness: false,
  bleep: false,
});

export interface Option<V extends string> {
  value: V;
  label: string;
  hint: string;
}

export const STRENGTH_OPTIONS: readonly Option<NoiseStrength>[] = Object.freeze([
  { value: "light", label: "Light", hint: "About 12 dB less noise; keeps a little room sound, most natural" },
  { value: "medium", label: "Medium", hint: "About 22 dB less noise; right for most recordings" },
  { value: "strong", label: "Strong", hint: "Removes as much noise as it can; for loud backgrounds" },
]);

export const HUM_OPTIONS: readonly Option<HumFilter>[] = Object.freeze([
  { value: "off", label: "Off", hint: "No hum filter" },
  { value: "50", label: "50 Hz", hint: "Mains hum in Europe, Asia, Africa and most of the world" },
  { value: "60", label: "60 Hz", hint: "Mains hum in the Americas, Saudi Arabia, Taiwan and parts of Japan" },
]);

/** A sound-settings record from whatever was stored: flags only when exactly true, unknown choices to defaults. */
export function normalizeCleanup(stored: unknown): AudioSettings {
  const s = isRecord(stored) ? stored : {};
  const pick = <V extends string>(options: readonly Option<V>[], value: unknown, fallback: V): V =>
    options.find((o) => o.value === value)?.value ?? fallback;
  return {
    enhance: s.enhance === true,
    strength: pick(STRENGTH_OPTIONS, s.strength, "medium"),
    hum: pick(HUM_OPTIONS, s.hum, "off"),
    boost: s.boost === true,
    loudness: s.loudness === true,
    bleep: s.bleep === true,
  };
}

/** Whether the sound needs a clean-up run; bleeping alone does not. */
export function cleanupNeeded(audio: AudioSettings): boolean {
  return audio.enhance || audio.hum !== "off" || audio.boost || audio.loudness;
}

/** Identifies the processing asked for, so a cleaned track is reused only for the same choices. */
export function cleanupTag(audio: AudioSettings): string {
  return [audio.enhance ? audio.strength : "-", audio.hum, audio.boost ? "b" : "-", audio.loudness ? "l" : "-"].join(
    "|",
  );
}

/** The same settings with noise removal on. */
export function withEnhance(audio: AudioSettings): AudioSettings {
  return { ...audio, enhance: true };
}
