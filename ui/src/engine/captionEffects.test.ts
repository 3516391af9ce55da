import { haloShrink } from "./captionEffects";

describe("a word's shadow and glow layer", () => {
  it.each([
    ["at its own size", [1, 0, 0, 1, 5, 5], 0, 1],
    ["turned, float noise in its scale", [Math.cos(0.3), Math.sin(0.3), -Math.sin(0.3), Math.cos(0.3), 0, 0], 0, 1],
    ["on a step (half size)", [0.5, 0, 0, 0.5, 0, 0], 0, 1],
    ["growing, 0.9", [0.9, 0, 0, 0.9, 0, 0], 0, 0.9 / 2 ** 0],
    ["growing, 0.8", [0.8, 0, 0, 0.8, 0, 0], 0, 0.8 / 2 ** -0.25],
    ["scaled up, 1.1", [1.1, 0, 0, 1.1, 0, 0], 0, 1.1 / 2 ** 0.25],
    ["blurred", [0.9, 0, 0, 0.9, 0, 0], 2, 1],
    ["squashed flat", [0, 0, 0, 0, 0, 0], 0, 1],
  ] as const)("a word's glow layer %s is drawn at %#", (_, world, sigma, shrink) => {
    const r = haloShrink([...world], sigma);
    expect(r).toBeCloseTo(shrink, 12);
    expect(r).toBeGreaterThan(2 ** -0.25);
    expect(r).toBeLessThanOrEqual(1);
  });
});
