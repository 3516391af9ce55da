import { describe, expect, it } from "vitest";
import { probe, words } from "../../test/editorFakes";
import { defaultBatchSettings, type BatchSettings } from "./batchSettings";
import {
  batchOutputPath,
  batchSubtitles,
  noFreeNameMessage,
  numberedPath,
  planOutputPaths,
  subtitlePath,
} from "./outputs";
import { defaultCaptionStyle } from "../style/captionStyle";

const base = defaultBatchSettings("en", "");
const settings = (patch: Partial<BatchSettings>) => ({ ...base, ...patch });

describe("output names", () => {
  it.each([
    ["/a/clip.mov", settings({}), "/a/clip_subtitled_1080p.mp4"],
    ["/a/clip.mov", settings({ folder: "/out" }), "/out/clip_subtitled_1080p.mp4"],
    ["/a/clip.mov", settings({ folder: "/out/" }), "/out/clip_subtitled_1080p.mp4"],
    ["C:\\v\\clip.mov", settings({ folder: "D:\\exports" }), "D:\\exports\\clip_subtitled_1080p.mp4"],
    ["/a/My.Trip.mov", settings({ format: "png" }), "/a/My.Trip_captions_1080p_png"],
  ])("%s → %s", (source, s, expected) => {
    expect(batchOutputPath(source, s)).toBe(expected);
  });

  it.each([
    ["/a/clip_subtitled_1080p.mp4", "mp4", "/a/clip_subtitled_1080p (2).mp4"],
    ["/a/My.Trip_captions_1080p_png", "png", "/a/My.Trip_captions_1080p_png (2)"],
    ["/a.b/noext", "mp4", "/a.b/noext (2)"],
  ])("numbered %s", (path, format, expected) => {
    expect(numberedPath(path, 2, format)).toBe(expected);
  });

  it.each([
    ["/a/clip_captions_1080p_png", "srt", "png", "/a/clip_captions_1080p_png.srt"],
    ["/a/clip_subtitled_1080p.mp4", "txt", "mp4", "/a/clip_subtitled_1080p_transcript.txt"],
    ["/a/clip_captions_1080p.mov", "ass", "prores", "/a/clip_captions_1080p.ass"],
  ])("subtitle beside %s as %s", (out, sub, format, expected) => {
    expect(subtitlePath(out, sub, format)).toBe(expected);
  });
});

describe("planning the outputs", () => {
  const exists =
    (disk: string[], failing: string[] = []) =>
    async (p: string) => {
      if (failing.includes(p)) throw new Error("forbidden path");
      return disk.includes(p);
    };
  const twoClips = [
    { id: "a", path: "/x/clip.mov" },
    { id: "b", path: "/y/CLIP.mov" },
  ];
  const one = settings({ folder: "/out" });

  it.each<[string, { id: string; path: string }[], Partial<BatchSettings>, string[], string[], Record<string, string>]>(
    [
      [
        "two clip.mov into one folder",
        twoClips,
        one,
        [],
        [],
        { a: "/out/clip_subtitled_1080p.mp4", b: "/out/CLIP_subtitled_1080p (2).mp4" },
      ],
      [
        "a file on disk pushes both along",
        [
          { id: "a", path: "/x/clip.mov" },
          { id: "b", path: "/y/clip.mov" },
        ],
        one,
        ["/out/clip_subtitled_1080p.mp4"],
        [],
        { a: "/out/clip_subtitled_1080p (2).mp4", b: "/out/clip_subtitled_1080p (3).mp4" },
      ],
      [
        "two My.Trip.mov as PNG",
        [
          { id: "a", path: "/x/My.Trip.mov" },
          { id: "b", path: "/y/My.Trip.mov" },
        ],
        { ...one, format: "png" },
        [],
        [],
        { a: "/out/My.Trip_captions_1080p_png", b: "/out/My.Trip_captions_1080p_png (2)" },
      ],
      [
        "a subtitle path on disk takes the candidate",
        [{ id: "a", path: "/x/a.mp4" }],
        { quality: "720", subtitles: ["srt"] },
        ["/x/a_subtitled_720p.srt"],
        [],
        { a: "/x/a_subtitled_720p (2).mp4" },
      ],
      [
        "a subtitle path taken in this run",
        [
          { id: "a", path: "/x/a.mov" },
          { id: "b", path: "/y/a.webm" },
        ],
        { ...one, subtitles: ["txt"] },
        [],
        [],
        { a: "/out/a_subtitled_1080p.mp4", b: "/out/a_subtitled_1080p (2).mp4" },
      ],
      [
        "a failing check counts as taken",
        [{ id: "a", path: "/ext/a.mp4" }],
        {},
        [],
        ["/ext/a_subtitled_1080p.mp4"],
        { a: "/ext/a_subtitled_1080p (2).mp4" },
      ],
      [
        "the source itself is never the output",
        [{ id: "a", path: "/x/a_subtitled_1080p.mp4" }],
        { quality: "1080" },
        [],
        [],
        { a: "/x/a_subtitled_1080p_subtitled_1080p.mp4" },
      ],
    ],
  )("%s", async (_, files, patch, disk, failing, expected) => {
    const plan = await planOutputPaths(files, settings(patch), exists(disk, failing));
    expect(Object.fromEntries(plan)).toEqual(expected);
  });

  it("stops at (99): the file gets no path and its message names it", async () => {
    const plan = await planOutputPaths([{ id: "a", path: "/ext/a.mp4" }], base, async () => {
      throw new Error("forbidden path");
    });
    expect(plan.has("a")).toBe(false);
    expect(noFreeNameMessage("/ext/a.mp4", base)).toBe(
      "Every name from /ext/a_subtitled_1080p.mp4 to a_subtitled_1080p (99).mp4 is taken, so nothing was exported.",
    );
  });
});

describe("subtitle files", () => {
  it("are timed on the cut timeline", () => {
    const info = probe("/x/a.mp4", { duration: 4 });
    const files = batchSubtitles(
      words("one", "two", "three"),
      info,
      [{ start: 0, end: 0.5 }],
      { ...defaultCaptionStyle(), words_per_caption: 1 },
      settings({ subtitles: ["srt", "txt"] }),
      "/x/a_subtitled_1080p.mp4",
    );
    expect(files.map((f) => f.path)).toEqual(["/x/a_subtitled_1080p.srt", "/x/a_subtitled_1080p_transcript.txt"]);
    expect(files[0].content).toContain("00:00:00,000 --> 00:00:00,400\ntwo");
    expect(batchSubtitles(words("x"), info, [], defaultCaptionStyle(), base, "/x/o.mp4")).toEqual([]);
  });
});
