import { describe, expect, it } from "vitest";
import { forwardLabel, isEngineReady, isOnboarded, markOnboarded } from "./onboarding";

const storage = (value: string | null) => ({ getItem: () => value });

describe("first-run guide rules", () => {
  it('counts the guide done only for the mark "1", and an unreadable storage as done', () => {
    expect(isOnboarded(storage("1"))).toBe(true);
    expect(isOnboarded(storage("true"))).toBe(false);
    expect(isOnboarded(storage(""))).toBe(false);
    expect(isOnboarded(storage(null))).toBe(false);
    expect(
      isOnboarded({
        getItem: () => {
          throw new Error("SecurityError");
        },
      }),
    ).toBe(true);
    const written: string[] = [];
    markOnboarded({ setItem: (k, v) => written.push(`${k}=${v}`) });
    expect(written).toEqual(["morvela_onboarded=1"]);
    expect(() =>
      markOnboarded({
        setItem: () => {
          throw new Error("QuotaExceededError");
        },
      }),
    ).not.toThrow();
  });

  it("labels the forward button by step and readiness", () => {
    const label = (step: number, engine = false, ai = false) => forwardLabel(step, engine, ai);
    expect([0, 1, 2, 3, 4, 5].map((s) => label(s))).toEqual([
      "Take the tour",
      "Continue",
      "Set up Morvela",
      "Continue without it",
      "Skip for now",
      "Start captioning",
    ]);
    expect([label(3, true), label(4, false, true), label(5, true, true)]).toEqual([
      "Continue",
      "Continue",
      "Start captioning",
    ]);
  });

  it("is ready with an installed local model or a stored cloud key", () => {
    const keys = (p: string) => p === "groq";
    expect(isEngineReady("whisper", "base", null, keys)).toBe(false);
    expect(isEngineReady("whisper", "base", new Set(["base"]), keys)).toBe(true);
    expect(isEngineReady("whisper", "small", new Set(["base"]), keys)).toBe(false);
    expect(isEngineReady("groq", "base", null, keys)).toBe(true);
    expect(isEngineReady("deepgram", "base", new Set(["base"]), keys)).toBe(false);
  });
});
