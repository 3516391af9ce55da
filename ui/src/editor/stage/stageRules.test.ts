import { defaultCaptionStyle } from "../../style/captionStyle";
import {
  captionBlockHeight,
  captionExtent,
  fitsSafeZone,
  lineScales,
  menuZones,
  safeCaptionPosition,
  safeZoneById,
} from "./safeZones";
import { fitScale, panAfter, panStart, zoomStep } from "./stageMath";

const style = {
  ...defaultCaptionStyle(),
  font_size: 70,
  outline_size: 3,
  position: "bottom" as const,
  caption_layout: "single_line",
};

describe("safe zones", () => {
  it("estimates the block and the safe place as the worked example gives them", () => {
    const all = safeZoneById("all");
    expect(captionBlockHeight(style)).toBeCloseTo(86.5, 9);
    const { top, bottom } = captionExtent(style, 1920, 1080);
    expect(top).toBeCloseTo((1850 - 43.25) / 1920, 9);
    expect(bottom).toBeCloseTo((1850 + 43.25) / 1920, 9);
    expect(fitsSafeZone(all, style, 1920, 1080)).toBe(false);
    const pos = safeCaptionPosition(all, style, 1920);
    expect(pos.x).toBeCloseTo(42.5, 9);
    expect(pos.y).toBeCloseTo(70.25, 2);
    // stored where it was moved, the block fits
    expect(fitsSafeZone(all, { ...style, ...pos }, 1920, 1080)).toBe(true);
  });

  it("falls back to the first zone and lists the landscape rows for a landscape frame", () => {
    expect(safeZoneById("myspace").id).toBe("all");
    expect(safeZoneById(null).id).toBe("all");
    expect(menuZones(1080, 1920).map((z) => z.id)).toEqual(["all", "tiktok", "reels", "facebook", "shorts", "title"]);
    expect(menuZones(1920, 1080).map((z) => z.label)).toEqual(["All platforms", "Title safe (10%)"]);
  });

  it("gives each layout its row scales", () => {
    const table: [string, number[]][] = [
      ["hero_stack", [1, 2]],
      ["balanced_two", [1, 2]],
      ["hero_accent", [1, 2, 0.5]],
      ["accent_tail", [1, 0.5]],
      ["accent_pair", [1, 0.5]],
      ["accent_head", [0.5, 1]],
      ["single_line", [1]],
      ["stacked_words", [1]],
    ];
    for (const [caption_layout, scales] of table)
      expect(lineScales({ caption_layout, hero_scale: 2, accent_scale: 0.5 })).toEqual(scales);
    expect(lineScales({ caption_layout: "hero_accent" } as never)).toEqual([1, 1.6, 0.85]);
  });

  it("hangs several rows from a top anchor and stands them on a bottom one", () => {
    const two = { ...style, caption_layout: "hero_stack", hero_scale: 1.6, line_gap: 0 };
    const n = captionBlockHeight(two); // (70 + 112) × 1.15 + 6
    const r = 42;
    expect(captionExtent({ ...two, position: "top" }, 1920, 1080)).toEqual({
      top: (50 - r) / 1920,
      bottom: (50 - r + n) / 1920,
    });
    expect(captionExtent(two, 1920, 1080)).toEqual({ top: (1850 + r - n) / 1920, bottom: (1850 + r) / 1920 });
    const centre = captionExtent({ ...two, position: "center" }, 1920, 1080);
    expect((centre.top + centre.bottom) / 2).toBeCloseTo(0.5, 9);
  });

  it("follows the painter's anchor on a small frame", () => {
    // 320 × 240: the painter anchors 70 × 240/1080 pixels above the bottom, so the default caption spills past it
    const small = defaultCaptionStyle();
    expect(captionExtent(small, 240, 320).bottom).toBeGreaterThan(1);
    expect(fitsSafeZone(safeZoneById("title"), small, 240, 320)).toBe(false);
  });

  it("centres a block too tall for the space between the bands", () => {
    const tall = { ...style, font_size: 1300 };
    const zone = safeZoneById("all");
    expect(safeCaptionPosition(zone, tall, 1920).y).toBeCloseTo(((0.08 + 0.74) / 2) * 100, 9);
  });
});

describe("stage view rules", () => {
  it("steps the zoom over its levels", () => {
    const table: [number, number, number][] = [
      [100, 1, 125],
      [100, -1, 75],
      [200, 1, 200],
      [25, -1, 25],
      [110, 1, 150],
      [300, -1, 150],
    ];
    for (const [from, step, to] of table) expect([from, step, zoomStep(from, step)]).toEqual([from, step, to]);
  });

  it("never fits below 0.05", () => {
    expect(fitScale(10, 10, 1080, 1920)).toBe(0.05);
    expect(fitScale(1128, 1968, 1080, 1920)).toBe(1);
  });

  it("pans within 0 to 1 and sends nothing for a change of 0.0005 or less", () => {
    const info = {
      path: "/v.mp4",
      filename: "v.mp4",
      width: 608,
      height: 1080,
      duration: 5,
      file_size_mb: 1,
      fps: 30,
      codec: "h264",
      audio_only: false,
      has_audio: true,
      source_width: 1920,
      source_height: 1080,
      crop: { x: 656, y: 0, w: 608, h: 1080 },
      reframe: { aspect: "9:16", pan: 0.5 },
    };
    expect(panStart(info)).toEqual({ horizontal: true, slack: 1312 });
    expect(panStart({ ...info, reframe: undefined })).toBeNull();
    expect(panStart({ ...info, crop: { x: 0, y: 0, w: 1920, h: 1080 } })).toBeNull();
    // at half scale 100 screen pixels right are 200 source pixels: the pan drops by 200/1312
    expect(panAfter(0.5, 100, 0.5, 1312, 0.5)).toBeCloseTo(0.5 - 200 / 1312, 9);
    expect(panAfter(0.5, 5000, 0.5, 1312, 0.5)).toBe(0);
    expect(panAfter(0.5, -5000, 0.5, 1312, 0.5)).toBe(1);
    expect(panAfter(0.5, 0.3, 0.5, 1312, 0.5)).toBeNull(); // 0.00046
    expect(panAfter(0.5, 0.35, 0.5, 1312, 0.5)).not.toBeNull(); // 0.00053
  });
});
