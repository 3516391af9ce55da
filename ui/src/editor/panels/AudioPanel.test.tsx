// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_AUDIO_SETTINGS } from "../../model/sound";
import { probe, words } from "../../../test/editorFakes";
import { AudioPanel, type AudioPanelProps } from "./AudioPanel";
import { durationLabel, pausePreview } from "./audioText";
import { minutesClock } from "../../lib/clock";

afterEach(() => {
  cleanup();
});

describe("audio figures", () => {
  it.each([
    [119.7, "1m 59s", "1:59"],
    [45.25, "45.3 s", "0:45"],
    [125, "2m 05s", "2:05"],
    [60, "1m 00s", "1:00"],
    [0, "0.0 s", "0:00"],
  ])("%s s reads %s and %s", (seconds, label, clock) => {
    expect(durationLabel(seconds)).toBe(label);
    expect(minutesClock(seconds)).toBe(clock);
  });

  it("counts only pauses no cut covers (within 1e-6 s) and saves only new time", () => {
    const speech = [
      { start: 0, end: 1 },
      { start: 3, end: 4 },
      { start: 6, end: 7 },
    ];
    const settings = { minPause: 0.6, padding: 0 };
    const fresh = pausePreview(speech, [], 7, settings, []);
    expect(fresh.cuts).toEqual([
      { start: 1, end: 3 },
      { start: 4, end: 6 },
    ]);
    expect(fresh).toMatchObject({ count: 2, saving: 2 + 2 });
    const almost = pausePreview(speech, [], 7, settings, [{ start: 1 + 5e-7, end: 3 - 5e-7 }]);
    expect(almost.count).toBe(1);
    expect(almost.saving).toBeCloseTo(2 + 1e-6, 9);
    const short = pausePreview(speech, [], 7, settings, [{ start: 1.01, end: 3 }]);
    expect(short.count).toBe(2);
  });
});

function props(over: Partial<AudioPanelProps> = {}): AudioPanelProps {
  return {
    videoInfo: probe("/clip.mp4", { duration: 10 }),
    words: words("so", "um", "yes", "uh", "um"),
    profaneCount: 0,
    cuts: [],
    speech: null,
    isDetecting: false,
    keepFillers: false,
    audio: { ...DEFAULT_AUDIO_SETTINGS },
    enhanceProgress: null,
    enhanceError: null,
    cleanedReady: false,
    hearing: "enhanced",
    onDetectSpeech: vi.fn(),
    onCutSilences: vi.fn(),
    onCutFillers: vi.fn(),
    onRemoveCuts: vi.fn(),
    onOpenMediaTab: vi.fn(),
    onCleanupChange: vi.fn(),
    onRetryEnhance: vi.fn(),
    onHearingChange: vi.fn(),
    ...over,
  };
}

const titles = () => [...document.querySelectorAll(".card__title")].map((t) => t.textContent);

describe("AudioPanel", () => {
  it("shows the cards media with and without sound allow", () => {
    const cuts = [{ start: 1, end: 2 }];
    const { rerender } = render(
      createElement(AudioPanel, props({ cuts, audio: { ...DEFAULT_AUDIO_SETTINGS, loudness: true } })),
    );
    expect(titles()).toEqual([
      "Enhance voice",
      "Polish",
      "Cleaned sound",
      "Bleep swear words",
      "Cuts",
      "Cut pauses",
      "Cut filler words",
    ]);

    rerender(
      createElement(
        AudioPanel,
        props({
          cuts,
          videoInfo: probe("/clip.mp4", { has_audio: false }),
          audio: { ...DEFAULT_AUDIO_SETTINGS, loudness: true },
        }),
      ),
    );
    expect(titles()).toEqual(["Enhance voice", "Cuts", "Cut pauses", "Cut filler words"]);
    expect(screen.queryByRole("switch", { name: "Remove background noise from the voice" })).toBeNull();
    screen.getByText("This video has no sound to enhance.");
    screen.getByText("This video has no sound to find pauses in.");
    screen.getByText("Cuts show shaded on the timeline. Ctrl+Z undoes a cut.");

    rerender(createElement(AudioPanel, props({ videoInfo: null })));
    screen.getByText("No media yet");
  });

  it("bleep alone shows no cleaned-sound card; progress, failure and ready read as they should", () => {
    const { rerender } = render(
      createElement(AudioPanel, props({ audio: { ...DEFAULT_AUDIO_SETTINGS, bleep: true } })),
    );
    expect(titles()).not.toContain("Cleaned sound");
    const on = { ...DEFAULT_AUDIO_SETTINGS, enhance: true };
    rerender(createElement(AudioPanel, props({ audio: on, enhanceProgress: { stage: "process", percent: 0.4 } })));
    screen.getByText("Removing background noise… 0%");
    expect((document.querySelector(".meter__fill") as HTMLElement).style.width).toBe("2%");
    const p = props({ audio: on, enhanceError: "disk full" });
    rerender(createElement(AudioPanel, p));
    fireEvent.click(screen.getByText("Try again"));
    expect(p.onRetryEnhance).toHaveBeenCalled();
    rerender(createElement(AudioPanel, props({ audio: on, cleanedReady: true })));
    screen.getByText("Ready. The timeline shows both waveforms; the export uses the enhanced sound.");
  });

  it("offers the pause cuts the sliders find, or says none are left", () => {
    const speech = [
      { start: 0, end: 2 },
      { start: 5, end: 10 },
    ];
    const p = props({ words: [], speech });
    const { rerender } = render(createElement(AudioPanel, p));
    fireEvent.click(screen.getByText(/^Cut 1 pause · −/));
    const [ranges, count] = (p.onCutSilences as ReturnType<typeof vi.fn>).mock.calls[0];
    expect(count).toBe(1);
    rerender(createElement(AudioPanel, props({ words: [], speech, cuts: ranges })));
    screen.getByText("Every pause this long is already cut.");
    rerender(createElement(AudioPanel, props({ words: [], speech: null, isDetecting: true })));
    expect((screen.getByText("Listening for speech…").closest("button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("filler chips choose what is cut, disable the button at 0, and reset when the words change", () => {
    const p = props();
    const { rerender } = render(createElement(AudioPanel, p));
    const button = () => screen.getByText(/^Cut \d+ filler word/) as HTMLButtonElement;
    expect(button().textContent).toBe("Cut 3 filler words");
    fireEvent.click(screen.getByText("um ×2"));
    expect(button().textContent).toBe("Cut 1 filler word");
    expect(screen.getByText("um ×2").getAttribute("title")).toBe("Kept — click to cut");
    fireEvent.click(screen.getByText("uh ×1"));
    expect(button().disabled).toBe(true);
    expect(button().textContent).toBe("Cut 0 filler words");

    rerender(createElement(AudioPanel, { ...p, words: [...p.words] }));
    expect(button().textContent).toBe("Cut 3 filler words");
    fireEvent.click(button());
    expect([...(p.onCutFillers as ReturnType<typeof vi.fn>).mock.calls[0][0]].sort()).toEqual(["uh", "um"]);
  });
});
