import { blurPlan, gaussianBlur, planSigma } from "./backdropBlur";

describe("the frosted blur without a canvas filter", () => {
  it.each([0.5, 1.5, 3, 6, 12, 17, 40, 300])(
    "a blur of %s px spreads as much as one Gaussian of that sigma",
    (sigma) => {
      const plan = blurPlan(sigma);
      expect(planSigma(plan)).toBeCloseTo(sigma, 9);
      // Enough halvings that the small picture's kernel stays small, and never so many that nothing is left to blur.
      if (sigma >= 4 && plan.halvings < 5) expect(plan.sigma).toBeLessThan(3);
      if (sigma >= 4) expect(plan.sigma).toBeGreaterThan(1);
    },
  );

  it("blurs a point into a Gaussian of the asked spread and keeps flat colour flat", () => {
    const w = 61;
    const h = 5;
    const data = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) data.set(x === 30 ? [255, 255, 255, 255] : [0, 0, 0, 255], (y * w + x) * 4);
    gaussianBlur(data, w, h, 4);
    const row = Array.from({ length: w }, (_, x) => data[(2 * w + x) * 4]);
    const sum = row.reduce((a, b) => a + b, 0);
    const variance = row.reduce((a, v, x) => a + v * (x - 30) ** 2, 0) / sum;
    expect(Math.abs(sum - 255)).toBeLessThan(10);
    expect(Math.sqrt(variance)).toBeCloseTo(4, 0);
    expect(row[30]).toBeGreaterThan(row[26]);
    for (let y = 0; y < h; y++) expect(data[(y * w + 10) * 4 + 3]).toBe(255);
  });
});
