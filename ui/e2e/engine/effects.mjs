// Real-engine checks of every spoken-word effect, every entry animation and
// every built-in template, in the web view users have: pixels stay inside
// `extent`, each id paints something of its own, equal frame keys give equal
// bytes in any order, the page and a worker agree, and golden images.
//   MORVELA_UPDATE_GOLDEN=1 rewrites the golden images from this machine.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { harnessCode, installHarness } from "./bundle.mjs";
import {
  decoratedStyles,
  effectGoldens,
  effectScenes,
  effectTimes,
  scriptGoldens,
  templateGoldens,
  templateScene,
  words,
} from "./scenes.mjs";

const goldenDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "golden");
const BACKDROP = "#5A6470";
/** A channel may differ by this much before a pixel counts as changed. */
const TOLERANCE = 48;
/** At most this share of pixels may change (font rasterising can move a few edge pixels). */
const MAX_CHANGED = 0.004;

export function inside(painted, extent) {
  if (!painted) return true;
  if (!extent) return false;
  return (
    painted.x >= Math.floor(extent.x) &&
    painted.y >= Math.floor(extent.y) &&
    painted.x + painted.w <= Math.ceil(extent.x + extent.w) &&
    painted.y + painted.h <= Math.ceil(extent.y + extent.h)
  );
}

/**
 * Compares each [name, [scene, time]] with its golden PNG in `dir` and returns
 * what differs; MORVELA_UPDATE_GOLDEN=1 writes the images instead.
 */
export async function compareGoldens(driver, entries, dir) {
  const update = process.env.MORVELA_UPDATE_GOLDEN === "1";
  if (update) fs.mkdirSync(dir, { recursive: true });
  const failures = [];
  for (const [name, [scene, t]] of entries) {
    const file = path.join(dir, `${name}.png`);
    if (update) {
      const png = await driver.value(
        `return await engineHarness.pngOf(args[0], args[1], args[2]);`,
        scene,
        t,
        BACKDROP,
      );
      fs.writeFileSync(file, Buffer.from(png, "base64"));
      continue;
    }
    if (!fs.existsSync(file)) {
      failures.push(`${name}: no golden image (run with MORVELA_UPDATE_GOLDEN=1)`);
      continue;
    }
    const golden = fs.readFileSync(file).toString("base64");
    const r = await driver.value(
      `return await engineHarness.compare(args[0], args[1], args[2], args[3], args[4]);`,
      scene,
      t,
      BACKDROP,
      golden,
      TOLERANCE,
    );
    const share = r.differing / (r.size[0] * r.size[1]);
    if (JSON.stringify(r.size) !== JSON.stringify(r.expected) || share > MAX_CHANGED) {
      failures.push(
        `${name}: ${r.differing} pixels differ (${(share * 100).toFixed(2)} %, largest ${r.maxDiff}), size ${r.size} vs ${r.expected}`,
      );
    }
  }
  return failures;
}

/** A fixed shuffle, so a failure repeats. */
function shuffled(list) {
  const out = [...list];
  let seed = 12345;
  for (let i = out.length - 1; i > 0; i--) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const j = seed % (i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export async function effectChecks(driver, { check, assert, equal }) {
  const render = (scene, times) => driver.value(`return engineHarness.render(args[0], args[1]);`, scene, times);
  const renderInWorker = (scene, times) =>
    driver.value(`return await engineHarness.inWorker("render", args[0], args[1]);`, scene, times);
  const catalogue = await driver.value(`return engineHarness.catalogue();`);
  const scenes = effectScenes(catalogue.highlights, catalogue.entries);
  const results = new Map();
  let appFonts = null;
  /** The installed caption fonts, added to the page by the application's own loader. */
  const loadAppFonts = () =>
    (appFonts ??= installHarness(driver, harnessCode("appFonts.ts"), "appFontsHarness").then(() =>
      driver.value(`return await appFontsHarness.load(args[0]);`, "Quick Brown Fox"),
    ));

  await check(
    "every effect and entry paints inside its extent, and equal keys give equal bytes in any order",
    async () => {
      const problems = [];
      for (const [name, scene] of scenes) {
        const frames = await render(scene, effectTimes);
        results.set(name, frames);
        if (!frames.some((r) => r.painted)) problems.push(`${name}: paints nothing`);
        for (const r of frames) {
          if (!inside(r.painted, r.extent))
            problems.push(`${name} t=${r.t}: painted ${JSON.stringify(r.painted)} outside ${JSON.stringify(r.extent)}`);
        }
        const order = shuffled(effectTimes);
        const again = await render(scene, order);
        const byKey = new Map();
        for (const r of [...frames, ...again]) {
          const seen = byKey.get(r.key);
          if (seen === undefined) byKey.set(r.key, r);
          else if (seen.hash !== r.hash) problems.push(`${name}: t=${seen.t} and t=${r.t} share a key but differ`);
        }
        again.forEach((r) => {
          const first = frames[effectTimes.indexOf(r.t)];
          if (first.hash !== r.hash) problems.push(`${name} t=${r.t}: bytes change with the drawing order`);
        });
      }
      assert(problems.length === 0, problems.slice(0, 40).join("\n"));
    },
  );

  await check("no effect or entry silently draws as the plain look", async () => {
    const same = [];
    for (const layout of ["row", "hero"]) {
      const plain = results
        .get(`text_color ${layout}`)
        ?.map((r) => r.hash)
        .join();
      const still = results
        .get(`entry none ${layout}`)
        ?.map((r) => r.hash)
        .join();
      assert(plain && still, "the plain scenes were rendered");
      for (const id of catalogue.highlights) {
        if (
          id !== "text_color" &&
          results
            .get(`${id} ${layout}`)
            .map((r) => r.hash)
            .join() === plain
        )
          same.push(`${id} ${layout}`);
      }
      for (const id of catalogue.entries) {
        if (
          id !== "none" &&
          results
            .get(`entry ${id} ${layout}`)
            .map((r) => r.hash)
            .join() === still
        )
          same.push(`entry ${id} ${layout}`);
      }
    }
    assert(same.length === 0, `these draw exactly the plain frames: ${same.join(", ")}`);
  });

  await check("the page canvas and a worker draw the decorated effects byte for byte", async () => {
    const differ = [];
    for (const [name, scene] of scenes) {
      const id = name.split(" ")[0];
      if (!decoratedStyles.includes(id)) continue;
      const page = await render({ ...scene, surface: "page" }, effectTimes);
      const worker = await renderInWorker(scene, effectTimes);
      page.forEach((r, i) => {
        if (r.key !== worker[i].key || r.hash !== worker[i].hash) differ.push(`${name} t=${r.t}`);
      });
    }
    assert(differ.length === 0, `page and worker differ: ${differ.join(", ")}`);
  });

  await check("all 128 templates paint inside their extent with the installed fonts", async () => {
    await loadAppFonts();
    equal(catalogue.templates.length, 128, "templates");
    const problems = [];
    for (let i = 0; i < catalogue.templates.length; i++) {
      for (const r of await render(templateScene(i), [0.3, 1.1, 1.5])) {
        if (!r.painted) problems.push(`${catalogue.templates[i]} t=${r.t}: nothing painted`);
        else if (!inside(r.painted, r.extent)) problems.push(`${catalogue.templates[i]} t=${r.t}: outside the extent`);
      }
    }
    assert(problems.length === 0, problems.join("\n"));
  });

  await check(
    "Urdu / Arabic, whose face is not installed, draws its Urdu in the Nastaliq face, inside its extent",
    async () => {
      await loadAppFonts();
      const index = catalogue.templates.indexOf("Urdu / Arabic");
      const scene = { ...templateScene(index), words: words("اردو زبان میں خوش", 0, 0.4) };
      const widths = (style) => driver.value(`return engineHarness.unitWidths(args[0], 0.3);`, { ...scene, style });
      const urdu = await widths({});
      const nastaliq = await widths({ font_name: "Noto Nastaliq Urdu" });
      const arabic = await widths({ font_name: "Arial" });
      assert(
        urdu.length === 4 &&
          urdu[0].font.includes('"Jameel Noori Nastaleeq", Arial, "Noto Sans", "Noto Nastaliq Urdu"'),
        `font ${urdu[0]?.font}`,
      );
      equal(
        urdu.map((u) => u.width),
        nastaliq.map((u) => u.width),
        "unit widths against the Nastaliq face's",
      );
      assert(
        urdu.some((u, i) => Math.abs(u.width - arabic[i].width) > 1),
        `the same widths as the Arabic fallback: ${JSON.stringify(urdu)}`,
      );
      // The face's letters reach far above and below the Latin letters it is measured by.
      const problems = [];
      for (const r of await render(scene, [0.1, 0.5, 0.9, 1.5])) {
        if (!r.painted) problems.push(`t=${r.t}: nothing painted`);
        else if (!inside(r.painted, r.extent))
          problems.push(`t=${r.t}: painted ${JSON.stringify(r.painted)} outside ${JSON.stringify(r.extent)}`);
      }
      assert(problems.length === 0, problems.join("\n"));
    },
  );

  await check("golden images of the effects, entries and templates", async () => {
    await loadAppFonts();
    const all = [
      ...Object.entries(effectGoldens),
      ...templateGoldens.map(([name, template, t]) => [
        name,
        [templateScene(catalogue.templates.indexOf(template)), t],
      ]),
      ...scriptGoldens.map(([name, template, text, t, style]) => [
        name,
        [{ ...templateScene(catalogue.templates.indexOf(template)), words: words(text, 0, 0.4), style }, t],
      ]),
    ];
    const failures = await compareGoldens(driver, all, goldenDir);
    assert(failures.length === 0, failures.join("\n"));
  });
}
