import { describe, expect, it } from "vitest";
import { DEFAULT_AUDIO_SETTINGS, cleanupNeeded, cleanupTag, normalizeCleanup, withEnhance } from "./sound";

describe("sound clean-up settings", () => {
  it.each([null, "enhance", [1, 2], 5, undefined])("a stored %j gives the defaults", (stored) => {
    expect(normalizeCleanup(stored)).toEqual(DEFAULT_AUDIO_SETTINGS);
  });

  it("keeps only known choices and exact true flags", () => {
    expect(
      normalizeCleanup({ strength: "extreme", hum: 50, boost: 1, loudness: "true", enhance: true, bleep: true }),
    ).toEqual({
      enhance: true,
      strength: "medium",
      hum: "off",
      boost: false,
      loudness: false,
      bleep: true,
    });
    expect(normalizeCleanup({ strength: "strong", hum: "60" })).toMatchObject({ strength: "strong", hum: "60" });
  });

  it.each([
    [{}, "-|off|-|-", false],
    [{ bleep: true }, "-|off|-|-", false],
    [{ strength: "strong" }, "-|off|-|-", false], // strength alone changes nothing while noise removal is off
    [{ enhance: true, strength: "strong", hum: "60", loudness: true }, "strong|60|-|l", true],
    [{ boost: true }, "-|off|b|-", true],
    [{ hum: "50" }, "-|50|-|-", true],
  ])("%j → %s", (stored, tag, needed) => {
    const audio = normalizeCleanup(stored);
    expect(cleanupTag(audio)).toBe(tag);
    expect(cleanupNeeded(audio)).toBe(needed);
  });

  it("withEnhance forces noise removal on", () => {
    const audio = normalizeCleanup({ strength: "light" });
    expect(withEnhance(audio)).toEqual({ ...audio, enhance: true });
    expect(audio.enhance).toBe(false);
    expect(cleanupTag(withEnhance(audio))).toBe("light|off|-|-");
  });
});
