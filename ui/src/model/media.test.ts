import { describe, expect, it } from "vitest";
import {
  AUDIO_FRAMES,
  MEDIA_FILTERS,
  applyFrameSettings,
  audioFrameFor,
  evenSize,
  isMediaFile,
  isReframed,
  reframeMedia,
  type MediaInfo,
} from "./media";

const video = (width: number, height: number, extra: Partial<MediaInfo> = {}): MediaInfo => ({
  path: "/m/clip.mp4",
  filename: "clip.mp4",
  width,
  height,
  duration: 10,
  file_size_mb: 1,
  fps: 30,
  codec: "h264",
  audio_only: false,
  has_audio: true,
  ...extra,
});
// What the probe reports for a sound file: a portrait frame.
const audio = (extra: Partial<MediaInfo> = {}) => video(1080, 1920, { audio_only: true, codec: "mp3", ...extra });

describe("media files", () => {
  it.each([
    ["clip.MOV", true],
    ["talk.Opus", true],
    ["/a/b/c.flac", true],
    ["notes.txt", false],
    ["archive.mp4.zip", false],
    ["/home/me/videos", false],
  ])("%s", (path, expected) => {
    expect(isMediaFile(path)).toBe(expected);
  });
  it("offers the filters and frames in order", () => {
    expect(MEDIA_FILTERS.map((f) => f.name)).toEqual(["Video or audio", "Video", "Audio"]);
    expect(MEDIA_FILTERS[0].extensions).toHaveLength(14);
    expect(MEDIA_FILTERS[0].extensions[0]).toBe("mp4");
    expect(audioFrameFor("1:1")).toEqual({ label: "1:1", width: 1080, height: 1080 });
    expect(audioFrameFor("3:2")).toBe(AUDIO_FRAMES[0]);
  });
  it.each([
    [607.5, 608],
    [607, 608],
    [606.9, 606],
    [1, 2],
    [-4, 2],
  ])("evenSize(%s) = %s", (n, expected) => {
    expect(evenSize(n)).toBe(expected);
  });
});

describe("reframeMedia", () => {
  const crop = (info: MediaInfo) => [info.crop!.w, info.crop!.h, info.crop!.x, info.crop!.y];

  it.each([
    [1920, 1080, "9:16", 0.5, [608, 1080, 656, 0]],
    [1920, 1080, "16:9", 0.5, [1920, 1080, 0, 0]],
    [1080, 1920, "16:9", 0, [1080, 608, 0, 0]],
    [1080, 1920, "16:9", 1, [1080, 608, 0, 1312]],
    [1279, 719, "1:1", 0.5, [718, 718, 280, 0]],
    [1920, 1080, "4:5", 7, [864, 1080, 1056, 0]], // pan clamped to 1
  ])("%s×%s to %s, pan %s", (W, H, aspect, pan, expected) => {
    const out = reframeMedia(video(W, H), { aspect, pan });
    expect(crop(out)).toEqual(expected);
    expect([out.width, out.height]).toEqual([expected[0], expected[1]]);
    expect([out.source_width, out.source_height]).toEqual([W, H]);
    expect(out.reframe).toEqual({ aspect, pan: Math.min(1, pan) });
  });

  it("a crop the size of the source is not reframed", () => {
    expect(isReframed(reframeMedia(video(1920, 1080), { aspect: "16:9", pan: 0.5 }))).toBe(false);
    expect(isReframed(reframeMedia(video(1920, 1080), { aspect: "9:16", pan: 0.5 }))).toBe(true);
    expect(isReframed(video(1920, 1080))).toBe(false);
  });

  it("starts again from the source size, and drops an unknown shape", () => {
    const once = reframeMedia(video(1920, 1080), { aspect: "9:16", pan: 0.5 });
    const twice = reframeMedia(once, { aspect: "1:1", pan: 0 });
    expect(crop(twice)).toEqual([1080, 1080, 0, 0]);
    const dropped = reframeMedia(once, { aspect: "2:1", pan: 0.5 });
    expect([dropped.width, dropped.height]).toEqual([1920, 1080]);
    for (const key of ["crop", "reframe", "source_width", "source_height"]) expect(key in dropped).toBe(false);
    expect(reframeMedia(once, null)).toEqual(video(1920, 1080));
  });

  it("leaves audio-only media alone", () => {
    const a = audio();
    expect(reframeMedia(a, { aspect: "1:1", pan: 0.5 })).toBe(a);
  });
});

describe("applyFrameSettings", () => {
  it("gives sound after a video the probe's frame and the default background", () => {
    const out = applyFrameSettings(audio(), reframeMedia(video(1920, 1080), { aspect: "1:1", pan: 0.5 }));
    expect([out.width, out.height, out.background]).toEqual([1080, 1920, "#111114"]);
    expect(applyFrameSettings(audio(), null).background).toBe("#111114");
  });
  it("keeps the frame choice of earlier sound", () => {
    const previous = audio({ width: 1920, height: 1080, background: "#223344" });
    const out = applyFrameSettings(audio({ duration: 99 }), previous);
    expect([out.width, out.height, out.background, out.duration]).toEqual([1920, 1080, "#223344", 99]);
  });
  it("reapplies a video's reframe to the fresh probe", () => {
    const previous = reframeMedia(video(1920, 1080), { aspect: "9:16", pan: 0 });
    const out = applyFrameSettings(video(3840, 2160), previous);
    expect(out.crop).toEqual({ x: 0, y: 0, w: 1216, h: 2160 });
    const plain = video(1280, 720);
    expect(applyFrameSettings(plain, video(1920, 1080))).toBe(plain);
    expect(applyFrameSettings(plain, audio())).toBe(plain);
  });
});
