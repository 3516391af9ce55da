import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_CAPTION_STYLE } from "../style/captionStyle";
import {
  aspectLabel,
  formatMinutes,
  formatRelativeTime,
  formatSize,
  metaFromData,
  newProjectData,
  newProjectId,
  newProjectMeta,
  normalizeProjectData,
  normalizeProjectMeta,
  projectNameFromFile,
  unusableEntries,
} from "./projects";
import { durationClock } from "../lib/clock";

describe("project ids and names", () => {
  it("makes ids the backend accepts", () => {
    const id = newProjectId();
    expect(id).toMatch(/^p-[0-9a-z]+-[0-9a-z]{6}$/);
    expect(id.length).toBeLessThanOrEqual(64);
    expect(newProjectId()).not.toBe(id);
  });
  it.each([
    ["my_video-final.mp4", "my video final"],
    ["___.mov", "Untitled project"],
    ["talk.v2.final.mp3", "talk.v2.final"],
    ["noextension", "noextension"],
    ["  spaced__out  .wav", "spaced out"],
    ["a".repeat(120) + ".mp4", "a".repeat(80)],
  ])("%s → %s", (file, name) => {
    expect(projectNameFromFile(file)).toBe(name);
  });
});

describe("documents", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-04T05:06:07.089Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("new documents carry the defaults and one instant", () => {
    const meta = newProjectMeta("p-1");
    expect(meta).toMatchObject({ version: 1, id: "p-1", name: "Untitled project", exportedAt: null, language: "auto" });
    expect(meta.createdAt).toBe("2026-03-04T05:06:07.089Z");
    expect(meta.updatedAt).toBe(meta.createdAt);
    const data = newProjectData("p-1");
    expect(data.style).toEqual({ ...DEFAULT_CAPTION_STYLE });
    expect(data.style).not.toBe(DEFAULT_CAPTION_STYLE);
    expect(data.audio).toMatchObject({ enhance: false, strength: "medium", hum: "off" });
    expect(data).toMatchObject({ scriptMode: "native", pristineWords: null, cuts: [], currentTime: 0 });
  });

  it("normalizes stored data", () => {
    const stored = {
      id: "other",
      version: 7,
      cuts: [{ start: 5, end: 3 }, { start: -1, end: 2 }, { start: 1, end: 4 }, { start: "x", end: 9 }, null],
      keepFillers: "true",
      cleanTranscribe: true,
      words: "nope",
      pristineWords: "nope",
      audio: { strength: "extreme", bleep: true },
      style: { font_size: 42, future: 1, highlight_current_word: null },
      currentTime: "3",
      customKey: { kept: true },
    };
    const data = normalizeProjectData(stored, "p-9") as ReturnType<typeof normalizeProjectData> & {
      customKey?: unknown;
    };
    expect(data.id).toBe("p-9");
    expect(data.version).toBe(7);
    expect(data.cuts).toEqual([{ start: 0, end: 4 }]);
    expect(data.keepFillers).toBe(false);
    expect(data.cleanTranscribe).toBe(true);
    expect(data.words).toEqual([]);
    expect(data.pristineWords).toBeNull();
    expect(data.audio).toMatchObject({ strength: "medium", bleep: true });
    expect(data.style.font_size).toBe(42);
    expect(data.style.words_per_caption).toBe(3);
    expect(data.style.highlight_current_word).toBe(true); // null, as JSON writes a NaN, reads as the default
    expect((data.style as unknown as { future: number }).future).toBe(1);
    expect(data.currentTime).toBe(0);
    expect(data.customKey).toEqual({ kept: true });
    expect(normalizeProjectData({}, "p-9").version).toBe(1);
    expect(normalizeProjectData("junk", "p-9")).toEqual(newProjectData("p-9"));
  });

  it("leaves out word and sentence entries it cannot use, and counts them; a sound document comes back as stored", () => {
    const good = (text: string, start: number) => ({ text, start, end: start + 0.4, confidence: 0.9 });
    const stored = {
      words: [
        null,
        good("one", 0),
        3,
        { text: "no times" },
        { start: 1, end: 2, confidence: 1 },
        good("two", 1),
        { text: "x", start: "1", end: 2 },
      ],
      pristineWords: [good("one", 0), "two"],
      translatedWords: [good("eins", 0), [1, 2]],
      translatedSentences: [
        { text: "Eins zwei", start: 0, end: 1.4 },
        { text: "kaputt", start: 0, end: Infinity },
      ],
      romanizedWords: [good("ek", 0)],
      romanizedTranslatedWords: "not a list",
    };
    const data = normalizeProjectData(stored, "p-1");
    expect(data.words.map((w) => w.text)).toEqual(["one", "two"]);
    expect(data.pristineWords).toEqual([good("one", 0)]);
    expect(data.translatedWords).toEqual([good("eins", 0)]);
    expect(data.translatedSentences).toEqual([{ text: "Eins zwei", start: 0, end: 1.4 }]);
    expect(data.romanizedTranslatedWords).toEqual([]);
    expect(unusableEntries(stored)).toBe(5 + 1 + 1 + 1);

    const sound = {
      words: [good("a", 0), { ...good("b", 1), hero: true, line_start: true }],
      pristineWords: [good("a", 0)],
      romanizedWords: [],
    };
    const read = normalizeProjectData(sound, "p-2");
    expect(read.words).toBe(sound.words);
    expect(read.pristineWords).toBe(sound.pristineWords);
    expect(unusableEntries(sound)).toBe(0);
    expect(unusableEntries("junk")).toBe(0);
  });

  it("normalizes a stored meta", () => {
    expect(normalizeProjectMeta(null, "p-2")).toEqual(newProjectMeta("p-2"));
    const meta = normalizeProjectMeta({ id: "wrong", name: "Interview", extra: 1 }, "p-2");
    expect(meta).toMatchObject({ id: "p-2", name: "Interview", extra: 1, createdAt: "2026-03-04T05:06:07.089Z" });
  });

  it("builds the meta to store from the data", () => {
    const meta = { ...newProjectMeta("p-3", "Talk"), createdAt: "2020-01-01T00:00:00.000Z", exportedAt: "x", width: 5 };
    const data = newProjectData("p-3");
    data.videoPath = "/m/a.mp4";
    data.words = [{ text: "a", start: 0, end: 1, confidence: 1 }];
    data.translatedWords = data.words;
    data.language = "de";
    vi.setSystemTime(new Date("2026-03-05T00:00:00.000Z"));
    const noInfo = metaFromData(data, meta);
    expect(noInfo).toMatchObject({
      name: "Talk",
      createdAt: "2020-01-01T00:00:00.000Z",
      exportedAt: "x",
      updatedAt: "2026-03-05T00:00:00.000Z",
      videoPath: "/m/a.mp4",
      width: 5,
      wordCount: 1,
      language: "de",
      hasTranslation: true,
    });
    data.videoInfo = {
      path: "/m/a.mp4",
      filename: "a.mp4",
      width: 608,
      height: 1080,
      duration: 12.5,
      file_size_mb: 1,
      fps: 30,
      codec: "h264",
      audio_only: false,
      has_audio: true,
    };
    expect(metaFromData(data, meta)).toMatchObject({
      videoFilename: "a.mp4",
      durationSeconds: 12.5,
      width: 608,
      height: 1080,
    });
  });
});

describe("formatting", () => {
  it.each([
    [3599.6, "1:00:00"],
    [59.4, "0:59"],
    [0, "0:00"],
    [-5, "0:00"],
    [NaN, "0:00"],
    [61, "1:01"],
    [36000 + 62, "10:01:02"],
  ])("durationClock(%s) = %s", (s, text) => {
    expect(durationClock(s)).toBe(text);
  });

  it.each([
    [1, "1 KB"],
    [0, "0 KB"],
    [Infinity, "0 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_572_864, "1.5 MB"],
  ])("formatSize(%s) = %s", (b, text) => {
    expect(formatSize(b)).toBe(text);
  });

  it("formatRelativeTime", () => {
    const now = Date.parse("2026-03-10T12:00:00Z");
    const ago = (ms: number) => new Date(now - ms).toISOString();
    const minute = 60_000;
    const hour = 60 * minute;
    expect(formatRelativeTime("not a date", now)).toBe("unknown");
    expect(formatRelativeTime(ago(30_000), now)).toBe("just now");
    expect(formatRelativeTime(ago(5 * minute), now)).toBe("5 min ago");
    expect(formatRelativeTime(ago(3 * hour), now)).toBe("3 hr ago");
    expect(formatRelativeTime(ago(30 * hour), now)).toBe("yesterday");
    expect(formatRelativeTime(ago(72 * hour), now)).toBe("3 days ago");
    expect(formatRelativeTime("2026-01-02T12:00:00Z", now, "en-US")).toBe("Jan 2, 2026");
    expect(formatRelativeTime("2026-01-02T12:00:00Z", now, "de-DE")).toBe("2. Jan. 2026");
  });

  it.each([
    [1080, 1920, "9:16"],
    [1080, 1080, "1:1"],
    [1920, 1080, "16:9"],
    [0, 1080, "\u2014"],
    [undefined, 1080, "\u2014"],
  ])("aspectLabel(%s, %s) = %s", (w, h, text) => {
    expect(aspectLabel(w, h)).toBe(text);
  });

  it("formatMinutes in a pinned locale", () => {
    expect(formatMinutes(4.25, "en-US")).toBe("4.3");
    expect(formatMinutes(1234.4, "en-US")).toBe("1,234");
    expect(formatMinutes(1234.4, "de-DE")).toBe("1.234");
    expect(formatMinutes(4.25, "de-DE")).toBe("4,3");
    expect(formatMinutes(0, "en-US")).toBe("0");
    expect(formatMinutes(NaN, "en-US")).toBe("0");
  });
});
