import { describe, expect, it } from "vitest";
import { applyStylePatch, defaultCaptionStyle, templateStyleOf } from "../style/captionStyle";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { GalleryStore, categoryCounts, galleryGrid, isBuiltInName } from "./galleryStore";
import {
  FAVOURITES_KEY,
  RECENT_TEMPLATES_KEY,
  SAVED_TEMPLATES_KEY,
  deleteSavedTemplate,
  loadSavedTemplates,
  presetStyleOf,
  pushRecent,
  readNames,
  saveTemplate,
  toggleName,
} from "./savedTemplates";

function memory(init: Record<string, string> = {}) {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    json: (k: string) => JSON.parse(data.get(k) ?? "null"),
  };
}

const broken = {
  getItem: (): string | null => {
    throw new Error("denied");
  },
  setItem: (): void => {
    throw new Error("full");
  },
};

describe("saved templates", () => {
  it("read only well-formed entries; corrupt JSON or a non-array gives none", () => {
    const cases: [string, string[]][] = [
      ["{not json", []],
      ['{"name":"x","style":{}}', []],
      [
        JSON.stringify([
          { name: "Ok", style: { font_size: 80 } },
          null,
          {},
          { name: 3, style: {} },
          { name: "NoStyle" },
          { name: "Arr", style: [] },
          { name: "", style: {} },
          { name: "Two", style: {} },
        ]),
        ["Ok", "Two"],
      ],
    ];
    for (const [text, names] of cases) {
      expect(loadSavedTemplates(memory({ [SAVED_TEMPLATES_KEY]: text })).map((t) => t.name)).toEqual(names);
    }
    const [t] = loadSavedTemplates(
      memory({ [SAVED_TEMPLATES_KEY]: '[{"name":"Ok","style":{"font_size":80,"__proto__":{"x":1}}}]' }),
    );
    expect(t).toMatchObject({
      emoji: "⭐",
      category: "Mine",
      description: "Saved from your own style",
      style: { font_size: 80 },
    });
    expect(Object.getPrototypeOf(t.style)).toBe(Object.prototype);
  });

  it("saving My Look over my look leaves one entry, first; corrupt storage is overwritten", () => {
    const s = memory({ [SAVED_TEMPLATES_KEY]: "{corrupt" });
    let list = saveTemplate(loadSavedTemplates(s), "my look", { font_size: 50 }, s);
    list = saveTemplate(list, "Other", { font_size: 60 }, s);
    list = saveTemplate(list, "My Look", { font_size: 90 }, s);
    expect(list.map((t) => t.name)).toEqual(["My Look", "Other"]);
    expect(s.json(SAVED_TEMPLATES_KEY)).toEqual([
      { name: "My Look", style: { font_size: 90 } },
      { name: "Other", style: { font_size: 60 } },
    ]);
    expect(deleteSavedTemplate(list, "my look", s).map((t) => t.name)).toEqual(["My Look", "Other"]);
    expect(deleteSavedTemplate(list, "My Look", s).map((t) => t.name)).toEqual(["Other"]);
  });

  it("keep the look only: project keys and empty fields are left out, no defaults added", () => {
    const style = { ...defaultCaptionStyle(), rtl: true, x: 40, y: 20, mask_profanity: true, font_size: 88 };
    const kept = presetStyleOf(style);
    for (const key of ["rtl", "x", "y", "mask_profanity", "close_gaps", "glow_color"])
      expect(kept).not.toHaveProperty(key);
    expect(kept.font_size).toBe(88);
    // Applying it later leaves the project's own keys alone.
    const project = { ...defaultCaptionStyle(), rtl: true, x: 10, y: 90 };
    const after = applyStylePatch(project, templateStyleOf(presetStyleOf({ font_size: 88 })));
    expect([after.rtl, after.x, after.y, after.font_size, after.outline_size]).toEqual([true, 10, 90, 88, 3]);
  });

  it("name lists: bad entries dropped, favourites toggled at the end, recent newest first and eight long", () => {
    expect(readNames(FAVOURITES_KEY, memory({ [FAVOURITES_KEY]: '["a", 1, "b"]' }))).toEqual(["a", "b"]);
    expect(readNames(FAVOURITES_KEY, memory({ [FAVOURITES_KEY]: '"a"' }))).toEqual([]);
    expect(toggleName(["a", "b"], "c")).toEqual(["a", "b", "c"]);
    expect(toggleName(["a", "b", "c"], "b")).toEqual(["a", "c"]);
    let recent: string[] = [];
    for (const n of ["1", "2", "3", "4", "5", "6", "7", "8", "9"]) recent = pushRecent(recent, n);
    expect(recent).toEqual(["9", "8", "7", "6", "5", "4", "3", "2"]);
    expect(pushRecent(recent, "5")).toEqual(["5", "9", "8", "7", "6", "4", "3", "2"]);
  });

  it("a storage that throws breaks nothing", () => {
    const store = new GalleryStore(broken);
    expect(store.state).toEqual({ saved: [], favourites: [], recent: [], applied: null });
    store.toggleFavourite("Neon Pulse");
    expect(store.save("Mine 1", { font_size: 40 })).toBe(true);
    store.applied("Neon Pulse", true);
    store.remove("Mine 1");
    expect(store.state).toMatchObject({
      saved: [],
      favourites: ["Neon Pulse"],
      recent: ["Neon Pulse"],
      applied: "Neon Pulse",
    });
  });
});

describe("gallery rules", () => {
  const base = {
    category: "All",
    search: "",
    favouritesOnly: false,
    favourites: [] as string[],
    recent: [] as string[],
  };
  const names = (list: { name: string }[]) => list.map((t) => t.name);

  it("search looks in name, description and category, trimmed and in any case", () => {
    const creator = BUILT_IN_TEMPLATES.filter((t) => t.category === "Creator");
    expect(creator).toHaveLength(12);
    const found = galleryGrid(BUILT_IN_TEMPLATES, { ...base, search: "  CREATOR " });
    for (const t of creator) expect(names(found)).toContain(t.name);
    const one = BUILT_IN_TEMPLATES[5];
    expect(names(galleryGrid(BUILT_IN_TEMPLATES, { ...base, search: one.description.slice(2, 14) }))).toContain(
      one.name,
    );
  });

  it("favourites come first, stably; Recent ignores them and lists newest first", () => {
    const [a, b, c, d] = BUILT_IN_TEMPLATES.map((t) => t.name);
    const favourites = [d, b];
    const grid = names(galleryGrid(BUILT_IN_TEMPLATES, { ...base, favourites }));
    expect(grid.slice(0, 4)).toEqual([b, d, a, c]);
    expect(names(galleryGrid(BUILT_IN_TEMPLATES, { ...base, favourites, favouritesOnly: true }))).toEqual([b, d]);
    const recent = [c, a, "Gone"];
    expect(names(galleryGrid(BUILT_IN_TEMPLATES, { ...base, category: "Recent", favourites: [a], recent }))).toEqual([
      c,
      a,
    ]);
  });

  it("counts: every template for All, none for Recent, 0 for an empty category", () => {
    const saved = saveTemplate([], "Mine A", {}, null);
    const counts = categoryCounts([...saved, ...BUILT_IN_TEMPLATES]);
    expect(counts.get("All")).toBe(BUILT_IN_TEMPLATES.length + 1);
    expect(counts.get("Recent")).toBeNull();
    expect(counts.get("Mine")).toBe(1);
    expect(counts.get("Creator")).toBe(12);
    expect(categoryCounts(BUILT_IN_TEMPLATES).get("Mine")).toBe(0);
  });

  it("built-in names are refused trimmed and in any letter case", () => {
    const name = BUILT_IN_TEMPLATES[0].name;
    for (const typed of [name, `  ${name.toUpperCase()} `, name.toLowerCase()]) expect(isBuiltInName(typed)).toBe(true);
    expect(isBuiltInName(name + " 2")).toBe(false);
    const store = new GalleryStore(memory());
    expect(store.save(`  ${name.toLowerCase()}`, {})).toBe(false);
    expect(store.save("   ", {})).toBe(false);
    expect(store.state.saved).toEqual([]);
  });

  it("the store keeps recent, applied, favourites and saved templates in step with storage", () => {
    const s = memory({ [FAVOURITES_KEY]: '["my look"]' });
    const store = new GalleryStore(s);
    store.applied("Neon Pulse", false);
    expect(store.state.applied).toBeNull();
    expect(store.save("  My Look ", { font_size: 61 })).toBe(true);
    expect(store.state.applied).toBe("My Look");
    expect(store.savedNamed("MY LOOK")?.name).toBe("My Look");
    store.toggleFavourite("My Look");
    store.remove("My Look");
    // Deleting drops the favourite of that exact name only.
    expect(s.json(FAVOURITES_KEY)).toEqual(["my look"]);
    expect(s.json(RECENT_TEMPLATES_KEY)).toEqual(["Neon Pulse"]);
    expect(new GalleryStore(s).state.saved).toEqual([]);
  });
});
