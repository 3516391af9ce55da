import { exportFileName, formatFor, isTransparentFormat, outputSize, resolutionLabel } from "./formats";

describe("outputSize", () => {
  it.each([
    // [width, height, resolution, width, height, scale, isUpscale, isClamped]
    [1920, 1080, "1080", 1920, 1080, 1, false, false],
    [1920, 1080, "720", 1280, 720, 2 / 3, false, false],
    [1920, 1080, "2160", 3840, 2160, 2, true, false],
    [1080, 1920, "2160", 2160, 3840, 2, true, false],
    [720, 1280, "1080", 1080, 1920, 1.5, true, false],
    [4320, 1080, "2160", 8192, 2048, 8192 / 4320, true, true],
    [1366, 768, "720", 1280, 720, 720 / 768, false, false],
    [1921, 1081, "source", 1921, 1081, 1, false, false],
    [1920, 1080, "900", 1920, 1080, 1, false, false],
    [0, 1080, "1080", 0, 1080, 1, false, false],
    [1920, 0, "2160", 1920, 0, 1, false, false],
  ])("%i × %i at %s", (w, h, res, ow, oh, scale, up, clamped) => {
    const out = outputSize({ width: w, height: h }, res);
    expect(out).toEqual({
      width: ow,
      height: oh,
      scale: expect.closeTo(scale, 9),
      isUpscale: up,
      isClamped: clamped,
      label: `${ow} × ${oh}`,
    });
  });
});

describe("resolutionLabel", () => {
  it.each([
    [3840, 2160, "4K"],
    [2560, 1440, "2K"],
    [1080, 1920, "1080p"],
    [1280, 720, "720p"],
    [854, 480, "480p"],
    [1279, 719, "719p"],
  ])("%i × %i is %s", (width, height, label) => expect(resolutionLabel({ width, height })).toBe(label));
});

describe("exportFileName", () => {
  it.each([
    ["/media/My.Trip.mov", "source", "mp4", "/media/My.Trip_subtitled.mp4"],
    ["/media/My.Trip.mov", "1440", "prores", "/media/My.Trip_captions_2K.mov"],
    ["/media/My.Trip.mov", "720", "png", "/media/My.Trip_captions_720p_png"],
    ["/media/clip.mp4", "2160", "webm", "/media/clip_captions_4K.webm"],
    ["/media/clip.mp4", "900", "mp4", "/media/clip_subtitled_900.mp4"],
    // A dot in a folder name is not an extension.
    ["/home/a.b/video", "source", "mp4", "/home/a.b/video_subtitled.mp4"],
    ["C:\\a.b\\video", "1080", "mp4", "C:\\a.b\\video_subtitled_1080p.mp4"],
    ["C:\\a.b\\video.mkv", "source", "mp4", "C:\\a.b\\video_subtitled.mp4"],
  ])("%s at %s as %s", (path, res, format, expected) => expect(exportFileName(path, res, format)).toBe(expected));

  it("defaults to MP4", () => expect(exportFileName("/v/a.mp4", "720")).toBe("/v/a_subtitled_720p.mp4"));
});

it("formats: lookup falls back to MP4, every format but MP4 is transparent", () => {
  expect(formatFor("webm").extension).toBe("webm");
  expect(formatFor("png").extension).toBeNull();
  expect(formatFor("gif").value).toBe("mp4");
  expect(formatFor(undefined).value).toBe("mp4");
  expect(["mp4", "prores", "webm", "png"].map(isTransparentFormat)).toEqual([false, true, true, true]);
});
