// Real-engine checks of the caption painter in the web view users have:
// every painted pixel inside `extent`, equal frame keys giving equal bytes,
// the page and a worker drawing identical bytes, pixel probes of outlines,
// cards and gradients, and golden images. The painter is driven from page
// scripts: nothing here is a person's input.
//   MORVELA_UPDATE_GOLDEN=1 rewrites the golden images from this machine.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { fontFile, harnessCode, installHarness, uiDir } from "../engine/bundle.mjs";
import { compareGoldens, effectChecks, inside } from "../engine/effects.mjs";
import { goldenScenes, NO_SUCH_FAMILY, portraitTwoRow, SCRIPT_SAMPLES, testFonts, words } from "../engine/scenes.mjs";

const goldenDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "engine", "golden");

/** The caption family that draws what a caption's own family lacks first (ui/src/engine/fontFamilies.ts). */
const TEXT_FALLBACK = "Noto Sans";

const TIMES = [0, 0.05, 0.12, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9, 1.1, 1.4, 1.9];

/**
 * Which of `letters` each family scripts/fonts installs has in one of its
 * package's subset files (read with fontTools): the letters the installed
 * face, which merges those subsets, must draw itself.
 */
function packageLetters(letters) {
  const script = `
import importlib.machinery, importlib.util, json, os, re, sys
from fontTools.ttLib import TTFont
loader = importlib.machinery.SourceFileLoader("fonts", sys.argv[1])
spec = importlib.util.spec_from_loader("fonts", loader)
fonts = importlib.util.module_from_spec(spec)
loader.exec_module(fonts)
letters = json.loads(sys.argv[2])
out = {}
for family, (pkg, weight, style) in fonts.FAMILIES.items():
    folder = os.path.join(fonts.SOURCE, pkg, "files")
    mapped = set()
    for name in os.listdir(folder):
        if re.fullmatch(rf"{re.escape(pkg)}-[a-z0-9-]+-{weight}-{style}\\.woff", name):
            mapped.update(TTFont(os.path.join(folder, name)).getBestCmap())
    out[family] = [l for l in letters if all(ord(c) in mapped for c in l)]
print(json.dumps(out))
`;
  const r = spawnSync(
    "/usr/bin/python3",
    ["-c", script, path.join(uiDir, "..", "scripts", "fonts"), JSON.stringify(letters)],
    { encoding: "utf8" },
  );
  if (r.status !== 0) throw new Error(`could not read the packages' subsets: ${r.stderr}`);
  return new Map(Object.entries(JSON.parse(r.stdout)).map(([family, own]) => [family, new Set(own)]));
}

export default async function engineChecks({ driver, check, assert, equal }) {
  const render = (scene, times, probes = []) =>
    driver.value(`return engineHarness.render(args[0], args[1], args[2]);`, scene, times, probes);
  const renderInWorker = (scene, times, probes = []) =>
    driver.value(`return await engineHarness.inWorker("render", args[0], args[1], args[2]);`, scene, times, probes);

  await check("the engine harness loads its own fonts in the page and in a worker", async () => {
    await installHarness(driver, harnessCode());
    const fonts = testFonts();
    const page = await driver.value(`return await engineHarness.loadFonts(args[0]);`, fonts);
    const worker = await driver.value(`return await engineHarness.inWorker("loadFonts", args[0]);`, fonts);
    equal(page.length, fonts.length, "faces loaded in the page");
    equal(worker, page, "faces loaded in the worker");
  });

  await check("every painted pixel lies inside the frame's extent", async () => {
    const outside = [];
    let frames = 0;
    for (const [name, [scene]] of Object.entries(goldenScenes)) {
      for (const scale of [0.5, 1]) {
        for (const r of await render({ ...scene, scale }, TIMES)) {
          if (r.painted) frames++;
          if (!inside(r.painted, r.extent))
            outside.push(
              `${name}@${scale} t=${r.t}: painted ${JSON.stringify(r.painted)} extent ${JSON.stringify(r.extent)}`,
            );
        }
      }
    }
    assert(frames > 200, `only ${frames} frames painted anything`);
    assert(outside.length === 0, `pixels outside the extent:\n  ${outside.join("\n  ")}`);
  });

  await check("equal frame keys give equal bytes", async () => {
    // Sampled at 60 fps, so still stretches and settled animations repeat their keys.
    const times = Array.from({ length: 120 }, (_, i) => i / 60);
    const mismatched = [];
    let repeats = 0;
    let distinct = 0;
    for (const name of ["highlight_word", "word_pop_rotated", "fade_as_one", "blur_as_shadow", "card_lines"]) {
      const [scene] = goldenScenes[name];
      const frames = await render(scene, times);
      const again = await render(scene, [0.2, 0.75, 1.5]);
      const byKey = new Map();
      for (const r of [...frames, ...again]) {
        if (!r.key) continue;
        const seen = byKey.get(r.key);
        if (seen === undefined) byKey.set(r.key, r);
        else {
          repeats++;
          if (seen.hash !== r.hash) mismatched.push(`${name}: t=${seen.t} and t=${r.t} share a key but differ`);
        }
      }
      distinct += byKey.size;
    }
    assert(distinct > 20, `only ${distinct} different frames`);
    assert(repeats > 100, `only ${repeats} repeated keys`);
    assert(mismatched.length === 0, mismatched.join("\n"));
  });

  await check("a 1080×1920 two-row frame is drawn identically in the page canvas and in a worker", async () => {
    const times = [0.1, 0.5, 1.3, 2.7];
    const page = await render({ ...portraitTwoRow, surface: "page" }, times);
    const worker = await renderInWorker(portraitTwoRow, times);
    equal([page[0].width, page[0].height], [1080, 1920], "canvas size");
    for (let i = 0; i < times.length; i++) {
      assert(page[i].painted, `nothing painted at ${times[i]}`);
      equal(worker[i].key, page[i].key, `frame key at ${times[i]}`);
      equal(worker[i].hash, page[i].hash, `bytes at ${times[i]}`);
    }
    // Two rows, kept inside the frame above its bottom edge: much taller than one row.
    assert(page[0].painted.h > 1.5 * 96, `painted height ${page[0].painted.h} is one row`);
    for (const [name, [scene, t]] of Object.entries(goldenScenes)) {
      const [a] = await render({ ...scene, surface: "page" }, [t]);
      const [b] = await renderInWorker(scene, [t]);
      equal(b.hash, a.hash, `${name}: page and worker bytes`);
    }
  });

  await check("pixel probes: outline around the fill, card behind the text, gradient top to bottom", async () => {
    const stage = { w: 600, h: 400 };
    const one = (text, style) => ({
      words: words(text),
      style: { font_name: "Test Anton", font_size: 200, position: "center", highlight_current_word: false, ...style },
      stage,
      scale: 1,
    });

    // A single "I" is a solid bar: scanning across its middle meets outline, fill, outline.
    const row = Array.from({ length: 200 }, (_, i) => [200 + i, 200]);
    const [bar] = await render(
      one("I", { outline_size: 16, outline_color: "#FF0000", font_color: "#FFFFFF" }),
      [0.2],
      row,
    );
    const runs = [];
    for (const [r, g, b, a] of bar.probes) {
      const c = a < 250 ? "·" : r > 240 && g < 15 && b < 15 ? "R" : r > 240 && g > 240 && b > 240 ? "W" : "?";
      if (c !== "?" && runs[runs.length - 1]?.c !== c) runs.push({ c, n: 1 });
      else if (c !== "?") runs[runs.length - 1].n++;
    }
    equal(runs.map((r) => r.c).join(""), "·RWR·", "colours across the bar");
    const [left, , right] = [runs[1].n, runs[2].n, runs[3].n];
    assert(
      Math.abs(left - right) <= 2 && left >= 6 && left <= 10,
      `outline widths ${left} and ${right} (half of 16 each)`,
    );

    // A card: its colour at the padding, transparent beyond its rounded corner.
    const carded = one("I", { outline_size: 0, caption_bg_opacity: 0.5, caption_bg_color: "#0000FF" });
    const [plain] = await render({ ...carded, style: { ...carded.style, caption_bg_opacity: 0 } }, [0.2]);
    const t = plain.painted;
    const probes = [
      [t.x - 4, t.y + t.h / 2], // left padding, beside the glyph
      [t.x + t.w / 2, t.y + t.h / 2], // the glyph over the card
      [t.x - 200, t.y + t.h / 2], // well outside
    ];
    const [card] = await render(carded, [0.2], probes);
    const [pad, glyph, away] = card.probes;
    assert(pad[2] > 245 && pad[0] < 10 && Math.abs(pad[3] - 128) <= 2, `card padding ${pad}`);
    assert(glyph[0] > 245 && glyph[1] > 245 && glyph[3] === 255, `glyph over the card ${glyph}`);
    equal(away, [0, 0, 0, 0], "outside the card");
    const e = card.painted;
    const [corner, edge] = (
      await render(
        carded,
        [0.2],
        [
          [e.x, e.y],
          [e.x + e.w / 2, e.y + 1],
        ],
      )
    )[0].probes;
    assert(corner[3] < 40, `the card's corner is rounded off (${corner})`);
    assert(edge[3] > 100, `the card's top edge is filled (${edge})`);

    // A vertical gradient: orange at the top of the bar, pink at its bottom.
    const g = one("I", {
      outline_size: 0,
      text_gradient: {
        angle: 180,
        stops: [
          { color: "#FF8A00", at: 0 },
          { color: "#E52E71", at: 1 },
        ],
      },
    });
    const [gp] = await render(g, [0.2]);
    const cx = gp.painted.x + gp.painted.w / 2;
    const [top, bottom] = (
      await render(
        g,
        [0.2],
        [
          [cx, gp.painted.y + 4],
          [cx, gp.painted.y + gp.painted.h - 5],
        ],
      )
    )[0].probes;
    assert(top[0] > 240 && top[1] > 110 && top[2] < 40, `top of the gradient ${top}`);
    assert(bottom[0] > 200 && bottom[1] < 80 && bottom[2] > 80, `bottom of the gradient ${bottom}`);
  });

  await check("an outline casts its shadow, and a blurred outline still shows", async () => {
    const stage = { w: 600, h: 400 };
    const one = (style) => ({
      words: words("I"),
      style: {
        font_name: "Test Anton",
        font_size: 200,
        position: "center",
        highlight_current_word: false,
        font_color: "#FFFFFF",
        outline_color: "#FF0000",
        outline_size: 16,
        ...style,
      },
      stage,
      scale: 1,
    });
    // A blue shadow one em to the right, not blurred: as wide as the outlined bar, not as the fill alone.
    const row = Array.from({ length: 600 }, (_, i) => [i, 200]);
    const [shadowed] = await render(
      one({ shadow_color: "#0000FF", shadow_opacity: 1, shadow_blur: 0, shadow_x: 1, shadow_y: 0 }),
      [0.2],
      row,
    );
    const count = (px, test) => px.filter(([r, g, b, a]) => test(r, g, b, a)).length;
    const bar = count(shadowed.probes, (r, g, b, a) => a > 200 && r > 200);
    const blue = count(shadowed.probes, (r, g, b, a) => a > 200 && b > 200 && r < 40 && g < 40);
    assert(bar > 40, `the outlined bar is ${bar} px wide`);
    assert(Math.abs(blue - bar) <= 2, `the shadow is ${blue} px wide, the outlined bar ${bar} px`);
    // Mid-way through a focus pull the glyphs are drawn blurred: the red outline must still show around the white.
    const pulled = (outline) =>
      render({ ...one({ outline_size: outline, caption_animation: "focus_pull" }) }, [0.05], row);
    const [withOutline] = await pulled(16);
    const [without] = await pulled(0);
    const reddish = (probes) => count(probes, (r, g, b, a) => a > 60 && r > g + 60);
    assert(reddish(withOutline.probes) > 20, `a blurred outline shows ${reddish(withOutline.probes)} red pixels`);
    equal(reddish(without.probes), 0, "red pixels without an outline");
  });

  await check(
    "a frosted card blurs the picture under it as much as its blur asks, in a canvas without filter",
    async () => {
      const stage = { w: 1080, h: 1080 };
      const scene = {
        words: words("I"),
        style: {
          font_name: "Test Anton",
          font_size: 90,
          position: "center",
          highlight_current_word: false,
          outline_size: 0,
          caption_bg_opacity: 0.2,
          caption_bg_color: "#FFFFFF",
          caption_bg_blur: 0.3,
          caption_bg_pad_x: 2.5,
          caption_bg_pad_y: 1,
        },
        stage,
        scale: 0.5,
      };
      const [{ painted }] = await render(scene, [0.2]);
      // A row in the card's top padding, above the letter; the step under the card's middle.
      const r = await driver.value(
        `return engineHarness.frostedRow(args[0], args[1], args[2], args[3]);`,
        scene,
        0.2,
        540,
        painted.y + 12,
      );
      assert(r.card && r.card.sigma > 10, `card ${JSON.stringify(r.card)}`);
      const x0 = Math.ceil(r.card.x + r.card.sigma);
      const x1 = Math.floor(r.card.x + r.card.w - r.card.sigma);
      const steps = [];
      for (let x = x0; x < x1; x++) steps.push(r.red[x + 1] - r.red[x]);
      const total = steps.reduce((a, b) => a + b, 0);
      const mean = steps.reduce((a, v, i) => a + v * i, 0) / total;
      const spread = Math.sqrt(steps.reduce((a, v, i) => a + v * (i - mean) ** 2, 0) / total);
      console.log(
        `     filter in the canvas: ${r.filter}; blurred step spread ${spread.toFixed(2)} px against the card's blur ${r.card.sigma.toFixed(2)} px`,
      );
      assert(
        steps.every((d) => d >= -2),
        "the blurred step rises monotonically",
      );
      assert(Math.abs(spread - r.card.sigma) <= 0.15 * r.card.sigma, `spread ${spread} against sigma ${r.card.sigma}`);
      // Outside the card nothing is drawn; inside it the picture shows through, lightened by the card.
      equal(r.alpha[Math.floor(r.card.x) - 3], 0, "alpha beside the card");
      assert(r.red[x0] >= 40 && r.red[x0] < 80 && r.red[x1] > 245, `the card's ends ${r.red[x0]} and ${r.red[x1]}`);
    },
  );

  await check(
    "a soft shadow the painter blurs itself matches the canvas's own blur, in the page and in a worker",
    async () => {
      // Blurs under the canvas's quick range, from barely soft to just under it.
      const blurs = [0.8, 1.5, 2.6, 3.9];
      const page = await driver.value(`return engineHarness.softBlurAgainstCanvas(args[0]);`, blurs);
      const worker = await driver.value(
        `return await engineHarness.inWorker("softBlurAgainstCanvas", args[0]);`,
        blurs,
      );
      equal(worker, page, "the worker's blur against the page's");
      for (const { blur, same, wider } of page) {
        // Each added copy rounds its pixels up a little, so the match is close, not exact;
        // a blur a quarter too wide is several times further off.
        assert(
          same.max <= 12 && same.mean <= 3,
          `blur ${blur}: differs by up to ${same.max}, ${same.mean.toFixed(2)} on average`,
        );
        assert(
          same.mean < 0.6 * wider.mean,
          `blur ${blur}: ${same.mean.toFixed(2)} on average from its own blur, ${wider.mean.toFixed(2)} from a wider one`,
        );
      }
    },
  );

  await check("a huge or far-off caption fading in paints without a huge layer", async () => {
    const stage = { w: 1080, h: 1080 };
    const scene = (style) => ({
      words: words("ENORMOUS"),
      style: {
        font_name: "Test Anton",
        highlight_current_word: false,
        outline_size: 6,
        caption_animation: "line_fade",
        ...style,
      },
      stage,
      scale: 0.5,
    });
    const [huge] = await render(scene({ font_size: 40000 }), [0.1]);
    assert(huge.painted, "the visible part of a huge caption is painted");
    const [far] = await render(scene({ font_size: 90, x: 5e8, y: -5e8 }), [0.1]);
    equal(far.painted, null, "a caption far off the canvas paints nothing");
  });

  await check("a face that arrives after the first measure is measured and drawn anew", async () => {
    const scene = {
      words: words("LATE FACE"),
      style: {
        font_name: "Late Anton",
        font_size: 90,
        position: "center",
        highlight_current_word: false,
        outline_size: 3,
      },
      stage: { w: 800, h: 400 },
      scale: 1,
    };
    const font = { family: "Late Anton", data: fontFile("anton", "anton-latin-400-normal.woff2") };
    const r = await driver.value(`return await engineHarness.remeasure(args[0], args[1], 0.2);`, scene, font, 0.2);
    assert(
      JSON.stringify(r.before) !== JSON.stringify(r.after),
      `widths did not change when the face loaded: ${r.before}`,
    );
    equal(r.after, r.fresh, "widths after the face loaded");
    equal(r.lateHash, r.freshHash, "bytes after the face loaded");
  });

  await check("every installed caption family loads in the web view under its template name", async () => {
    const listed = fs.readFileSync(path.join(uiDir, "..", "scripts", "fonts"), "utf8");
    const expected = [...listed.matchAll(/^\s+"([^"]+)": \("/gm)].map((m) => m[1]);
    assert(expected.length >= 60, `only ${expected.length} families named by scripts/fonts`);
    await installHarness(driver, harnessCode("appFonts.ts"), "appFontsHarness");
    const faces = await driver.value(`return await appFontsHarness.load(args[0]);`, "Quick Brown Fox 0123");
    const byFamily = new Map(faces.map((f) => [f.family, f]));
    const wrong = [];
    for (const family of expected) {
      const f = byFamily.get(family);
      if (!f) wrong.push(`${family}: not installed`);
      else if (f.status !== "loaded" || !f.checked || !f.own) wrong.push(`${family}: ${JSON.stringify(f)}`);
    }
    assert(wrong.length === 0, wrong.join("\n"));
  });

  await check(
    "every script and emoji draws in every template family, the same in the page and the export worker",
    async () => {
      const catalogue = await driver.value(`return engineHarness.catalogue();`);
      // The templates' families, the default style's (not installed) and one no font has.
      const families = [...catalogue.families, "Arial", NO_SUCH_FAMILY];
      const texts = SCRIPT_SAMPLES.flatMap((s) => s.letters);
      const own = packageLetters(texts);
      // The page's caption fonts, loaded by the application's own loader.
      await installHarness(driver, harnessCode("appFonts.ts"), "appFontsHarness");
      await driver.value(`return (await appFontsHarness.load("x")).length;`);
      // One call per family keeps each within the driver's script timeout.
      const page = [];
      for (const family of families)
        page.push(...(await driver.value(`return engineHarness.glyphTable(args[0], args[1]);`, [family], texts)));
      const fallback = page.find((r) => r.family === NO_SUCH_FAMILY);
      const problems = [];
      page.forEach((row) => {
        let i = 0;
        for (const sample of SCRIPT_SAMPLES) {
          const [a, b] = [i, i + 1];
          i += 2;
          const where = `${row.family}, ${sample.script}`;
          if (row.hashes[a] === row.hashes[b])
            problems.push(`${where}: "${sample.letters[0]}" and "${sample.letters[1]}" draw alike (missing glyphs)`);
          if (sample.emoji && Math.min(row.colour[a], row.colour[b]) < 100)
            problems.push(`${where}: drawn without colour (${row.colour[a]}, ${row.colour[b]})`);
          for (const k of [a, b]) {
            // The text fallback is itself a caption family: its letters are drawn by the fallback.
            if (
              own.get(row.family)?.has(texts[k]) &&
              row.family !== TEXT_FALLBACK &&
              row.hashes[k] === fallback.hashes[k]
            ) {
              problems.push(`${where}: "${texts[k]}" is drawn by a fallback, though the family's package has it`);
            }
          }
        }
      });
      assert(problems.length === 0, `${problems.length} problems:\n${problems.slice(0, 60).join("\n")}`);
      // The worker harness with the fonts an export in each family sends the export worker,
      // loaded by the worker's own loader. The text fallback is a template family too, so
      // it is left out here: the other families' exports must bring it by themselves.
      const fonts = await driver.value(
        `const X = window.morvelaExport, B = window.morvelaBridge;
       const list = await B.invoke("get_fonts", {});
       const byFamily = new Map();
       for (const family of args[0]) {
         const style = { ...X.defaultCaptionStyle(), font_name: family };
         for (const f of await X.exportFonts(style, [], async () => list, B.convertFileSrc)) byFamily.set(f.family, f);
       }
       return [...byFamily.values()];`,
        families.filter((f) => f !== TEXT_FALLBACK),
      );
      const added = await driver.value(`return await engineHarness.inWorker("loadExportFaces", args[0]);`, fonts);
      equal(added.length, fonts.length, "fonts loaded in the worker");
      const differ = [];
      for (const [f, family] of families.entries()) {
        const [row] = await driver.value(
          `return await engineHarness.inWorker("glyphTable", args[0], args[1]);`,
          [family],
          texts,
        );
        row.hashes.forEach((h, k) => h !== page[f].hashes[k] && differ.push(`${family}: "${texts[k]}"`));
      }
      assert(differ.length === 0, `the worker draws unlike the page: ${differ.slice(0, 40).join(", ")}`);
    },
  );

  await check("golden images of the caption painter", async () => {
    const failures = await compareGoldens(driver, Object.entries(goldenScenes), goldenDir);
    assert(failures.length === 0, failures.join("\n"));
  });

  await effectChecks(driver, { check, assert, equal });
}
