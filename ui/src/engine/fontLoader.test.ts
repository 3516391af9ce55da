import { CaptionFontLoader, cssString, fontSource, type FontInfo } from "./fontLoader";

class Face {
  added = false;
  resolve!: () => void;
  reject!: (e: unknown) => void;
  readonly loaded: Promise<void>;
  constructor(
    public family: string,
    public source: string,
  ) {
    this.loaded = new Promise((res, rej) => {
      this.resolve = res;
      this.reject = rej;
    });
  }
  load() {
    return this.loaded;
  }
}

function setup(lists: FontInfo[][], groupFaces?: (flush: () => void) => void) {
  const faces: Face[] = [];
  const set = new Set<Face>();
  const errors: string[] = [];
  let call = 0;
  const changes: number[] = [];
  const loader = new CaptionFontLoader<Face>({
    getFonts: async () => lists[Math.min(call++, lists.length - 1)],
    urlOf: (p) => `http://127.0.0.1/local${p}`,
    fontSet: () => ({ add: (f: Face) => set.add(f), delete: (f: Face) => set.delete(f) }),
    createFace: (family, source) => {
      const f = new Face(family, source);
      faces.push(f);
      return f;
    },
    logError: (m) => errors.push(m),
    groupFaces,
  });
  loader.onFontsChanged(() => changes.push(set.size));
  return { loader, faces, set, errors, changes };
}

const font = (name: string, path: string): FontInfo => ({ name, path, family_name: name, custom: false });
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("caption font loader", () => {
  it("loads each listed file once, in order, and signals each addition", async () => {
    const list = [font("Bebas Neue", "/f/a.ttf"), font('Odd "Name"', "/f/b.ttf")];
    const { loader, faces, set, changes } = setup([list]);
    const seen: FontInfo[][] = [];
    loader.fontListListeners.add((l) => seen.push(l));
    const run = loader.loadCaptionFonts();
    await tick();
    expect(seen).toEqual([list]);
    expect(faces).toHaveLength(1); // one after another
    expect(faces[0].source).toBe('url("http://127.0.0.1/local/f/a.ttf")');
    faces[0].resolve();
    await tick();
    faces[1].resolve();
    await run;
    expect(set.size).toBe(2);
    expect(changes).toEqual([1, 2]);
    expect(faces[1].family).toBe('Odd "Name"');
    // a second run skips files already in the map
    await loader.loadCaptionFonts();
    expect(faces).toHaveLength(2);
  });

  it("a face removed while still loading is never added", async () => {
    const a = font("A", "/f/a.ttf");
    const { loader, faces, set } = setup([[a], []]);
    const first = loader.loadCaptionFonts();
    await tick();
    await loader.loadCaptionFonts(); // the file is gone from the list
    faces[0].resolve();
    await first;
    expect(set.size).toBe(0);
    expect(loader.captionFontFaces.size).toBe(0);
  });

  it("a failed face is logged, left out and tried again next time", async () => {
    const list = [font("Broken", "/f/x.ttf"), font("Good", "/f/y.ttf")];
    const { loader, faces, set, errors } = setup([list]);
    const run = loader.loadCaptionFonts();
    await tick();
    faces[0].reject(new Error("bad file"));
    await tick();
    faces[1].resolve();
    await run;
    expect(errors).toEqual(["Failed to load font Broken:"]);
    expect([...set].map((f) => f.family)).toEqual(["Good"]);
    const again = loader.loadCaptionFonts();
    await tick();
    expect(faces).toHaveLength(3);
    faces[2].resolve();
    await again;
    expect(set.size).toBe(2);
  });

  it("removes faces of files no longer listed and signals it", async () => {
    const { loader, faces, set, changes } = setup([[font("A", "/a.ttf")], []]);
    const run = loader.loadCaptionFonts();
    await tick();
    faces[0].resolve();
    await run;
    await loader.loadCaptionFonts();
    expect(set.size).toBe(0);
    expect(changes).toEqual([1, 0]);
  });

  it("adds the faces that loaded while a group gathered together, and a listing's last face at once", async () => {
    const list = ["A", "B", "C", "D"].map((n) => font(n, `/f/${n}.ttf`));
    const flushes: (() => void)[] = [];
    const { loader, faces, set, changes } = setup([list, [list[1], list[3]]], (flush) => flushes.push(flush));
    const run = loader.loadCaptionFonts();
    await tick();
    faces[0].resolve();
    await tick();
    faces[1].resolve();
    await tick();
    // Still one after another, none in the set yet: one group is waiting with A and B.
    expect(faces).toHaveLength(3);
    expect(set.size).toBe(0);
    expect(flushes).toHaveLength(1);
    flushes[0]();
    expect([...set].map((f) => f.family)).toEqual(["A", "B"]);
    expect(changes).toEqual([2]);
    faces[2].resolve();
    await tick();
    expect(flushes).toHaveLength(2);
    // A newer listing drops A (in the set) and C (waiting in the second group): A leaves, C never joins.
    await loader.loadCaptionFonts();
    expect([...set].map((f) => f.family)).toEqual(["B"]);
    expect(changes).toEqual([2, 1]);
    faces[3].resolve();
    await run; // the listing's end adds what waits without its group's timer
    expect([...set].map((f) => f.family)).toEqual(["B", "D"]);
    expect(changes).toEqual([2, 1, 2]);
    flushes[1](); // a late timer finds nothing left to add
    expect(changes).toEqual([2, 1, 2]);
    expect(faces).toHaveLength(4);
  });

  it("escapes CSS strings", () => {
    expect(cssString('a"b\\c')).toBe('"a\\"b\\\\c"');
    expect(fontSource("x)y")).toBe('url("x)y")');
  });
});
