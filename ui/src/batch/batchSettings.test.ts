import { describe, expect, it } from "vitest";
import { probe } from "../../test/editorFakes";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import {
  batchStyle,
  batchVideoInfo,
  defaultBatchSettings,
  parseBatchSettings,
  transcriptKey,
  type BatchSettings,
} from "./batchSettings";

const defaults = defaultBatchSettings("de", "Morvela");

describe("stored batch settings", () => {
  it.each<[string, string | null, Partial<BatchSettings>]>([
    ["nothing stored", null, {}],
    ["text that is not JSON", "{oops", {}],
    ["a list", "[1,2]", {}],
    [
      "an unknown format, a subtitle list with a stray value",
      '{"format":"gif","subtitles":["srt","docx",3]}',
      { subtitles: ["srt"] },
    ],
    ["subtitles that are no list", '{"subtitles":"srt"}', {}],
    ["an unknown reframe and resolution", '{"reframe":"3:2","quality":"999"}', {}],
    [
      "a known reframe",
      '{"reframe":"1:1","quality":"720","format":"png"}',
      { reframe: "1:1", quality: "720", format: "png" },
    ],
    [
      "a bad clean-up",
      '{"cleanup":{"enhance":"yes","strength":"max","hum":"50","bleep":true}}',
      { cleanup: { ...defaults.cleanup, hum: "50", bleep: true } },
    ],
    [
      "half a silence",
      '{"cutPauses":true,"silence":{"minPause":1.2}}',
      { cutPauses: true, silence: { minPause: 1.2, padding: 0.12 } },
    ],
  ])("%s", (_, text, expected) => {
    expect(parseBatchSettings(text, "de", "Morvela")).toEqual({ ...defaults, ...expected });
  });

  it("defaults take the settings' language and vocabulary", () => {
    expect(defaults).toMatchObject({
      language: "de",
      vocabulary: "Morvela",
      format: "mp4",
      quality: "1080",
      audioBackground: "#101014",
    });
  });
});

describe("transcript key", () => {
  const engine = { source: "whisper", model: "tiny", apiKey: "" };
  const key = transcriptKey(defaults, engine);
  it.each<[string, Partial<BatchSettings>, boolean]>([
    ["a new template", { template: "Karaoke", wordsPerCaption: 2, hidePunctuation: true }, true],
    ["bleeping", { cleanup: { ...defaults.cleanup, bleep: true } }, true],
    ["the pause settings while pauses are not cut", { silence: { minPause: 1, padding: 0.2 } }, true],
    ["the language", { language: "fr" }, false],
    ["the vocabulary", { vocabulary: "Morvela\nKarla" }, false],
    ["a clean-up option", { cleanup: { ...defaults.cleanup, hum: "60" } }, false],
    ["cutting pauses", { cutPauses: true }, false],
    ["cutting fillers", { cutFillers: true }, false],
  ])("%s: reused %s", (_, patch, reused) => {
    expect(transcriptKey({ ...defaults, ...patch }, engine) === key).toBe(reused);
  });
  it("another engine model redoes it", () => {
    expect(transcriptKey(defaults, { ...engine, model: "base" })).not.toBe(key);
  });
});

describe("style and frame", () => {
  it("overlays the template, then the batch's own choices", () => {
    const template = BUILT_IN_TEMPLATES[3];
    const style = batchStyle(
      { ...defaults, template: template.name, wordsPerCaption: 5, position: "top", maskProfanity: true },
      BUILT_IN_TEMPLATES,
    );
    expect(style).toMatchObject({ words_per_caption: 5, position: "top", mask_profanity: true, hide_emojis: false });
    expect(style.font_name).toBe(template.style.font_name);
    expect("x" in style || "y" in style).toBe(false);
    expect(batchStyle({ ...defaults, template: "No such look" }, BUILT_IN_TEMPLATES).font_name).toBe(
      batchStyle(defaults, []).font_name,
    );
  });

  it("frames audio on its chosen shape and crops video to the aspect, centred", () => {
    const audio = probe("/m/talk.mp3", { audio_only: true, width: 0, height: 0 });
    expect(batchVideoInfo(audio, defaults)).toMatchObject({ width: 1080, height: 1920, background: "#101014" });
    expect(batchVideoInfo(audio, { ...defaults, audioFrame: "odd" })).toMatchObject({ width: 1080, height: 1920 });
    const video = probe("/m/clip.mp4", { width: 1920, height: 1080 });
    expect(batchVideoInfo(video, defaults)).toBe(video);
    expect(batchVideoInfo(video, { ...defaults, reframe: "9:16" })).toMatchObject({
      width: 608,
      height: 1080,
      crop: { x: 656, y: 0 },
    });
  });
});
