import { describe, expect, it } from "vitest";
import type { ProjectRecord } from "../../model/projects";
import type { UsageDay } from "../../model/usageFigures";
import {
  chartFigures,
  dayLabelLong,
  dayLabelShort,
  dropOutcome,
  greeting,
  libraryTotals,
  missingLine,
  niceCeil,
  thumbnailVersion,
  tickLabel,
  tooltipAnchor,
  unitText,
} from "./homeFigures";

const day = (date: string, minutes: number, videos = 0, exports = 0): UsageDay => ({
  date,
  minutes_transcribed: minutes,
  videos_processed: videos,
  videos_exported: exports,
});

describe("home figures", () => {
  it("greets by the hour", () => {
    expect([4.99, 5, 11.99, 12, 17.99, 18, 23].map(greeting)).toEqual([
      "Working late",
      "Good morning",
      "Good morning",
      "Good afternoon",
      "Good afternoon",
      "Good evening",
      "Good evening",
    ]);
  });

  it("rounds the chart's top up to 1, 2, 2.5, 5 or 10 of its power", () => {
    const cases: [number, number][] = [
      [0, 1],
      [-3, 1],
      [0.7, 1],
      [0.25, 0.25],
      [1.2, 2],
      [2.1, 2.5],
      [3, 5],
      [7, 10],
      [11, 20],
      [20, 20],
      [250, 250],
      [1001, 2000],
    ];
    for (const [x, top] of cases) expect(niceCeil(x), String(x)).toBe(top);
  });

  it("finds the earlier of two equal peaks, and leaves an empty middle tick for counts", () => {
    const f = chartFigures([day("2024-03-01", 1, 5), day("2024-03-02", 2, 1), day("2024-03-03", 0, 5)], "videos");
    expect(f).toMatchObject({ peakIndex: 0, peak: 5, top: 5, total: 11, ticks: [5, 2.5, 0] });
    expect(f.ticks.map((t) => tickLabel("videos", t))).toEqual(["5", "", "0"]);
    expect(f.ticks.map((t) => tickLabel("minutes", t, "en-US"))).toEqual(["5.0", "2.5", "0"]);
  });

  it("has no peak in an idle month: a scale of 1 and a zero sub-line", () => {
    const idle = Array.from({ length: 30 }, (_, i) => day(`2024-03-${String(i + 1).padStart(2, "0")}`, 0));
    const f = chartFigures(idle, "exports");
    expect(f).toMatchObject({ peak: 0, top: 1, total: 0 });
    expect(f.ticks.map((t) => tickLabel("exports", t))).toEqual(["1", "", "0"]);
    expect(unitText("minutes", chartFigures(idle, "minutes").total)).toBe("0 min");
    expect(chartFigures([], "minutes")).toMatchObject({ peak: 0, top: 1, values: [] });
  });

  it("reads a day as local midnight of that day", () => {
    // West of UTC a date read as UTC midnight would slip to the day before.
    const zone = process.env.TZ;
    process.env.TZ = "America/New_York";
    try {
      expect(new Date(2024, 2, 1).getTimezoneOffset()).toBe(300);
      expect(dayLabelShort("2024-03-01", "en-GB")).toBe("1 Mar");
      expect(dayLabelLong("2024-03-01", "en-GB")).toBe("Fri 1 Mar");
      expect(dayLabelLong("2024-12-31", "en-US")).toBe("Tue, Dec 31");
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it("writes units and anchors tooltips", () => {
    expect([unitText("videos", 1), unitText("videos", 2), unitText("exports", 1), unitText("exports", 0)]).toEqual([
      "1 video",
      "2 videos",
      "1 export",
      "0 exports",
    ]);
    expect([0, 1, 2, 5, 7, 8, 9].map((i) => tooltipAnchor(i, 10))).toEqual([
      "left",
      "left",
      "left",
      "center",
      "center",
      "right",
      "right",
    ]);
  });

  it("opens the first media file of a drop and counts the others", () => {
    expect(dropOutcome(["/a/notes.txt", "/a/One.MP4", "/a/two.wav"])).toEqual({
      open: "/a/One.MP4",
      warning: null,
      info: "Opened the first of 2 files. To caption them all at once, use Batch.",
    });
    expect(dropOutcome(["/a/clip.mov"])).toEqual({ open: "/a/clip.mov", warning: null, info: null });
    expect(dropOutcome(["/a/readme"]).warning).toBe("Drop a video or audio file (MP4, MOV, MKV, WebM, MP3, WAV, M4A…)");
  });

  it("sums the library", () => {
    const rec = (over: Partial<ProjectRecord["meta"]>, video = true, size = 10): ProjectRecord =>
      ({
        id: "p",
        meta: { wordCount: 0, durationSeconds: 0, exportedAt: null, hasTranslation: false, ...over },
        thumbnail_path: null,
        video_exists: video,
        size_bytes: size,
      }) as ProjectRecord;
    const totals = libraryTotals([
      rec({ wordCount: 100, durationSeconds: 60, exportedAt: "2024-01-01T00:00:00Z" }),
      rec({ wordCount: 5, hasTranslation: true }, false, 30),
      rec({ wordCount: NaN as unknown as number }),
    ]);
    expect(totals).toEqual({ words: 105, seconds: 60, exported: 1, translated: 1, bytes: 50, missing: 1, count: 3 });
    expect(missingLine(1)).toBe("1 project has missing footage — the captions are safe, the video file moved.");
    expect(missingLine(3)).toMatch(/^3 projects have missing/);
    expect(thumbnailVersion("garbage")).toBe("?v=0");
    expect(thumbnailVersion("2024-01-01T00:00:00.000Z")).toBe("?v=1704067200000");
  });
});
