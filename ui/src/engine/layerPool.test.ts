import { fakeLayers } from "../../test/canvasFakes";
import { LayerPool, type HeldLayer } from "./layerPool";

const MB = 1024 * 1024;

describe("the layer pool", () => {
  it("lends one scratch layer per purpose and size step, never past the largest size asked", () => {
    const layers = fakeLayers();
    const pool = new LayerPool(layers.create);
    const a = pool.scratch("unit", 10, 70);
    expect([a!.canvas.width, a!.canvas.height]).toEqual([64, 128]);
    // Any region within the same steps gets the same layer; another purpose gets its own.
    expect(pool.scratch("unit", 64, 65)).toBe(a);
    const mask = pool.scratch("mask", 10, 70);
    expect(mask).not.toBe(a);
    expect(pool.scratch("mask", 1, 100)).toBe(mask);
    expect(layers.made).toHaveLength(2);
    const capped = pool.scratch("unit", 700, 70, 640, 360);
    expect([capped!.canvas.width, capped!.canvas.height]).toEqual([640, 128]);
    expect(new LayerPool(() => null).scratch("soft", 10, 10)).toBeNull();
  });

  it("keeps eight sizes a purpose, giving up the one made first", () => {
    const layers = fakeLayers();
    const pool = new LayerPool(layers.create);
    const sizes = Array.from({ length: 9 }, (_, i) => 64 * (i + 1));
    const first = sizes.map((w) => pool.scratch("soft", w, 64));
    // The other purpose is untouched by the eviction.
    const spread = pool.scratch("spread", 64, 64);
    expect(sizes.slice(1).map((w) => pool.scratch("soft", w, 64))).toEqual(first.slice(1));
    expect(layers.made).toHaveLength(10);
    expect(pool.scratch("soft", 64, 64)).not.toBe(first[0]);
    expect(pool.scratch("spread", 64, 64)).toBe(spread);
  });

  it("keeps pictures within the byte budget, least recently used out first, their layers reused", () => {
    const layers = fakeLayers();
    const pool = new LayerPool<HeldLayer>(layers.create);
    // 4 MB a picture: twelve fill the budget.
    const hold = (key: string) => {
      const sized = pool.take(1024, 1024)!;
      expect([sized.w, sized.h, sized.bytes]).toEqual([1024, 1024, 4 * MB]);
      const item = { layer: sized.layer, bytes: sized.bytes };
      pool.keep(key, item);
      return item;
    };
    const items = Array.from({ length: 12 }, (_, i) => hold(`p${i}`));
    expect(pool.keptBytes()).toBe(48 * MB);
    expect(pool.find("p0")).toBe(items[0]);
    // The thirteenth puts out the least recently used: p1, since p0 was just seen.
    hold("p12");
    expect(pool.keptBytes()).toBe(48 * MB);
    expect(pool.find("p1")).toBeUndefined();
    expect(pool.find("p0")).toBe(items[0]);
    expect(layers.made).toHaveLength(13);
    // The evicted layer serves the next picture of its size, and only once.
    const again = pool.take(1000, 1000)!;
    expect(again.layer).toBe(items[1].layer);
    expect(pool.take(1000, 1000)!.layer).not.toBe(items[1].layer);
    expect(layers.made).toHaveLength(14);
  });

  it("lets every kept picture go at once, their layers reused within the free budget", () => {
    const layers = fakeLayers();
    const pool = new LayerPool<HeldLayer>(layers.create);
    const kept = ["a", "b", "c"].map((key) => {
      const sized = pool.take(1024, 512)!;
      pool.keep(key, { layer: sized.layer, bytes: sized.bytes });
      return sized.layer;
    });
    pool.releaseKept();
    expect(pool.keptBytes()).toBe(0);
    expect(["a", "b", "c"].map((key) => pool.find(key))).toEqual([undefined, undefined, undefined]);
    // 2 MB each: four fit the 8 MB of free layers, so all three come back before a new one is made.
    const again = [pool.take(1000, 500)!.layer, pool.take(1000, 500)!.layer, pool.take(1000, 500)!.layer];
    expect(new Set(again)).toEqual(new Set(kept));
    expect(layers.made).toHaveLength(3);
    pool.take(1000, 500);
    expect(layers.made).toHaveLength(4);
  });

  it("a picture over the whole budget is kept alone; forgetting drops the pictures and the free layers", () => {
    const layers = fakeLayers();
    const pool = new LayerPool<HeldLayer>(layers.create);
    const small = pool.take(64, 64)!;
    pool.keep("small", { layer: small.layer, bytes: small.bytes });
    const big = { layer: layers.create(4096, 4096), bytes: 64 * MB };
    pool.keep("big", big);
    expect(pool.find("small")).toBeUndefined();
    expect(pool.find("big")).toBe(big);
    expect(pool.keptBytes()).toBe(64 * MB);
    const scratch = pool.scratch("unit", 64, 64);
    pool.forget();
    expect(pool.keptBytes()).toBe(0);
    expect(pool.find("big")).toBeUndefined();
    // The evicted small layer is no longer offered; scratch layers stay.
    expect(pool.take(64, 64)!.layer).not.toBe(small.layer);
    expect(pool.scratch("unit", 64, 64)).toBe(scratch);
  });

  it("holds a frosted card's picture only while the backdrop shows its picture, within the one budget", () => {
    const layers = fakeLayers();
    const pool = new LayerPool<HeldLayer>(layers.create);
    // 4 MB a picture of either kind.
    const halo = (key: string) => {
      const sized = pool.take(1024, 1024)!;
      pool.keep(key, { layer: sized.layer, bytes: sized.bytes });
    };
    const card = (key: string) => {
      const sized = pool.take(1024, 1024)!;
      const item = { layer: sized.layer, w: 1000, h: 900, bytes: sized.bytes };
      pool.keepPicture(key, item);
      return item;
    };
    // While the picture is unknown nothing is kept; the layer goes back for the next.
    expect(pool.knowsPicture()).toBe(false);
    const unknown = card("card");
    expect([pool.findPicture("card"), pool.keptBytes()]).toEqual([undefined, 0]);
    pool.showPicture(1);
    const kept = card("card");
    expect(kept.layer).toBe(unknown.layer);
    expect(pool.findPicture("card")).toBe(kept);
    // The two kinds answer only for their own.
    expect(pool.find("card")).toBeUndefined();
    // One budget: eleven halos beside the card fill it, and the twelfth puts out the least recently used.
    for (let i = 0; i < 11; i++) halo(`h${i}`);
    expect(pool.keptBytes()).toBe(48 * MB);
    expect(pool.findPicture("card")).toBe(kept);
    halo("h11");
    expect([pool.find("h0"), pool.findPicture("card")]).toEqual([undefined, kept]);
    // The same picture again keeps the card; the next one lets it go, and its layer serves the next card.
    pool.showPicture(1);
    expect(pool.findPicture("card")).toBe(kept);
    pool.showPicture(2);
    expect(pool.findPicture("card")).toBeUndefined();
    expect(pool.keptBytes()).toBe(44 * MB);
    const next = card("card");
    expect(next.layer).toBe(kept.layer);
    expect(layers.made).toHaveLength(13);
    // Fonts changing forget the halos only; a new backdrop lets the cards go, their layers kept.
    pool.forget();
    expect([pool.find("h11"), pool.findPicture("card"), pool.keptBytes()]).toEqual([undefined, next, 4 * MB]);
    pool.releasePictures();
    expect([pool.findPicture("card"), pool.keptBytes()]).toEqual([undefined, 0]);
    expect(pool.take(1024, 1024)!.layer).toBe(next.layer);
  });
});
