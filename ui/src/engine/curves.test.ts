import {
  cubicBezierEase,
  CURVE_SMOOTH_OUT,
  easeOutBack,
  easeOutBounce,
  easeOutElastic,
  ENTRY_TRACKS,
  piecewiseLinear,
  sampleTrack,
  sampleTracks,
  spring,
  trackDuration,
  WORD_ANIMATIONS,
} from "./curves";

describe("easing curves", () => {
  it("hits their end points", () => {
    expect(easeOutBack(0)).toBeCloseTo(0, 12);
    expect(easeOutBack(1)).toBe(1);
    expect(easeOutBounce(0)).toBe(0);
    expect(easeOutBounce(1)).toBeCloseTo(1, 12);
    expect(easeOutElastic(0)).toBe(0);
    expect(easeOutElastic(1)).toBe(1);
  });

  it("spring is exactly 0 and 1 at its ends for any parameters", () => {
    for (const [d, k] of [
      [8, 200],
      [10, 180],
      [30, 50],
      [1, 1000],
    ]) {
      expect(spring(0, d, k)).toBe(0);
      expect(spring(1, d, k)).toBe(1);
    }
    // over-damped branch stays finite and below 1
    const v = spring(0.5, 40, 100);
    expect(v).toBeGreaterThan(0);
    expect(v).toBeLessThan(1);
  });

  it("piecewiseLinear clamps outside and interpolates inside", () => {
    expect(piecewiseLinear(-1, [0, 1], [5, 7])).toBe(5);
    expect(piecewiseLinear(2, [0, 1], [5, 7])).toBe(7);
    expect(piecewiseLinear(0.25, [0, 0.5, 1], [0, 10, 0])).toBe(5);
  });

  it("cubicBezierEase matches known values", () => {
    for (const x of [0, 0.1, 0.37, 0.5, 0.9, 1]) expect(cubicBezierEase(0, 0, 1, 1, x)).toBeCloseTo(x, 4);
    const [a, b, c, d] = CURVE_SMOOTH_OUT;
    expect(cubicBezierEase(a, b, c, d, 0.5)).toBeCloseTo(0.961, 3);
    expect(cubicBezierEase(a, b, c, d, 0.25)).toBeCloseTo(0.765, 3);
  });
});

describe("tracks", () => {
  const opacity = WORD_ANIMATIONS.clean_motion.tracks[0];

  it("samples key frames exactly and holds outside them", () => {
    expect(sampleTrack(opacity, 1)).toBe(0.5);
    expect(sampleTrack(opacity, -3)).toBe(0);
    expect(sampleTrack(opacity, 99)).toBe(1);
    // 0.025 s after the word's start is frame 0.75: halfway between 0.3 and 0.5
    expect(sampleTrack(opacity, 0.025 * 30)).toBeCloseTo(0.4, 10);
  });

  it("eases each segment on its own", () => {
    const y = WORD_ANIMATIONS.goa_settle.tracks[1];
    expect(sampleTrack(y, 13)).toBeCloseTo(-0.33, 10);
    expect(sampleTrack(y, 21)).toBeCloseTo(0.09, 10);
    const mid = sampleTrack(y, 17);
    const eased = cubicBezierEase(0.32, 0.68, 0.4, 1, 0.5);
    expect(mid).toBeCloseTo(-0.33 + 0.42 * eased, 10);
  });

  it("a later track for the same property wins", () => {
    const v = sampleTracks(
      [
        { prop: "scale", frames: [0, 1], values: [2, 2] },
        { prop: "scale", frames: [0, 1], values: [3, 3] },
      ],
      0.5,
    );
    expect(v).toEqual({ opacity: 1, x: 0, y: 0, scale: 3, blur: 0, rotate: 0 });
  });

  it("entry durations follow their last key frames", () => {
    const expected: Record<string, number> = {
      soft_blur_in: 0.6,
      settle_in: 0.5,
      punch_in: 0.5,
      slow_grow: 1.2,
      breathe_in: 1.0,
      gentle_grow: 1.2,
      focus_pull: 1.0,
      cinematic_zoom: 1 / 3,
      monster_pop: 14 / 30,
      line_fade: 0.3,
    };
    expect(Object.keys(ENTRY_TRACKS)).toEqual(Object.keys(expected));
    for (const [id, d] of Object.entries(expected)) expect(trackDuration(ENTRY_TRACKS[id].tracks)).toBeCloseTo(d, 12);
    expect(trackDuration(WORD_ANIMATIONS.goa_settle.tracks)).toBeCloseTo(28 / 30, 12);
  });
});
