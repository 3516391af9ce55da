// Real-engine checks of the export's frame pipeline in the web view users
// have: the batcher's bytes on the real canvas and compression stream, and
// the app's own worker asset against the page's canvas source. Driven from page
// scripts: nothing here is a person's input.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { inflateRawSync } from "node:zlib";
import { harnessCode, installHarness, uiDir } from "../engine/bundle.mjs";
import { words } from "../engine/scenes.mjs";

export const TEST_FAMILY = "Morvela Test Face";

/** A TrueType copy of a packaged face under a family name no other font has. */
export function makeTestFont(file) {
  const source = path.join(uiDir, "node_modules", "@fontsource", "lobster", "files", "lobster-latin-400-normal.woff");
  const script = `
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
f.flavor = None
for rec in f["name"].names:
    if rec.nameID in (1, 4, 16):
        rec.string = sys.argv[3]
    elif rec.nameID == 6:
        rec.string = sys.argv[3].replace(" ", "")
f.save(sys.argv[2])
`;
  const r = spawnSync("/usr/bin/python3", ["-c", script, source, file, TEST_FAMILY], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`could not make the test font: ${r.stderr}`);
}

/** JSON with sorted keys: WebDriver hands objects back with their keys in any order. */
function canonical(v) {
  if (Array.isArray(v)) return v.map(canonical);
  if (v && typeof v === "object")
    return Object.fromEntries(
      Object.keys(v)
        .sort()
        .map((k) => [k, canonical(v[k])]),
    );
  return v;
}

const PAGE_HELPERS = `
  const fnv = (bytes) => { let h = 0x811c9dc5; for (let i = 0; i < bytes.length; i++) { h ^= bytes[i]; h = Math.imul(h, 0x01000193) >>> 0; } return h; };
  const collect = async (source, frames) => {
    const batches = [];
    let upTo = 60;
    for (;;) {
      const b = await source.batch(upTo);
      batches.push({ from: b.from, to: b.to, deflated: b.deflated, size: b.bytes.length, hash: fnv(b.bytes), isView: b.bytes instanceof Uint8Array });
      if (b.to >= frames) break;
      upTo = b.to + 60;
    }
    source.close();
    return { band: source.band, batches };
  };
  const X = window.morvelaExport;
  const B = window.morvelaBridge;
  const getFonts = () => B.invoke("get_fonts", {});
`;

export function twoRowJob(family, scale) {
  return {
    words: words("make every single moment count today", 0, 0.3),
    style: {
      font_name: family,
      font_size: 64,
      caption_layout: "two_line",
      words_per_caption: 6,
      caption_animation: "pop_in",
      highlight_current_word: true,
      highlight_style: "pop",
      outline_size: 4,
      position: "center",
    },
    stageWidth: 640,
    stageHeight: 360,
    width: 640 * scale,
    height: 360 * scale,
    scale,
    fps: 30,
    frames: 75,
  };
}

export default async function exportEngineChecks({ driver, check, assert, equal: plainEqual, home }) {
  const equal = (a, b, what) => plainEqual(canonical(a), canonical(b), what);
  await installHarness(driver, harnessCode("../export/harness.ts"), "batcherHarness");
  await installHarness(driver, harnessCode("appFonts.ts"), "appFontsHarness");

  await check("the batcher's documented 59 bytes come from the real canvas, plain and raw-DEFLATE", async () => {
    const boxes = [null, null, null, ...Array(6).fill({ x: 100, y: 900, w: 4, h: 2 })];
    const expected = Buffer.from([
      0x00,
      0x03,
      0x00,
      0x00,
      0x00,
      0x02,
      0x64,
      0x00,
      0x00,
      0x00,
      0x84,
      0x03,
      0x00,
      0x00,
      0x04,
      0x00,
      0x00,
      0x00,
      0x02,
      0x00,
      0x00,
      0x00,
      ...Array.from({ length: 8 }, () => [255, 0, 0, 255]).flat(),
      0x01,
      0x05,
      0x00,
      0x00,
      0x00,
    ]);
    const packed = await driver.value(`return await batcherHarness.batch(args[0], 1920, 1080, false);`, boxes);
    const plain = await driver.value(`return await batcherHarness.batch(args[0], 1920, 1080, true);`, boxes);
    equal([packed.from, packed.to, packed.deflated], [0, 9, true], "compressed batch");
    assert(
      inflateRawSync(Buffer.from(packed.bytes, "base64")).equals(expected),
      "inflated bytes differ from the 59 documented bytes",
    );
    equal(plain.deflated, false, "plain batch without the compression stream");
    assert(Buffer.from(plain.bytes, "base64").equals(expected), "plain bytes differ from the 59 documented bytes");
  });

  await check("the caption band widens the union of the frames to even edges, limited by the frame", async () => {
    const odd = await driver.value(`return batcherHarness.band(args[0], 1920, 1080);`, [
      { x: 101, y: 57, w: 100, h: 20 },
      null,
      { x: 150, y: 190, w: 150, h: 13 },
    ]);
    equal(odd, { x: 100, y: 56, w: 200, h: 148 }, "band of odd edges");
    const edge = await driver.value(`return batcherHarness.band(args[0], 1081, 720);`, [
      { x: 0, y: 10, w: 1081, h: 9 },
    ]);
    equal(edge, { x: 0, y: 10, w: 1081, h: 10 }, "band at an odd frame width");
  });

  // A user font, imported through the backend, and a copy of it under a path with a quote and parentheses.
  const fontDir = path.join(home, `fonts it's (a) "b"`);
  fs.mkdirSync(fontDir, { recursive: true });
  const fontFile = path.join(fontDir, "face (1).ttf");
  makeTestFont(fontFile);
  const corrupt = path.join(fontDir, "broken.ttf");
  fs.writeFileSync(corrupt, Buffer.from("not a font at all"));

  await check("the app's export worker and the page's canvas source give identical bytes", async () => {
    const imported = await driver.value(
      `return await window.morvelaBridge.invoke("import_font", { path: args[0] });`,
      fontFile,
    );
    equal(imported.family_name, TEST_FAMILY, "imported family");
    // The page loads the user's fonts as the preview does.
    await driver.value(`return (await appFontsHarness.load("x")).length;`);
    for (const scale of [0.5, 1]) {
      const job = twoRowJob(TEST_FAMILY, scale);
      const r = await driver.value(
        `${PAGE_HELPERS}
        const [job, fallback] = args;
        job.style = exportStyle(job.style);
        fallback.style = exportStyle(fallback.style);
        const fonts = await X.exportFonts(job.style, job.words, getFonts, B.convertFileSrc);
        const worker = await collect(await X.startExportWorker(job, fonts), job.frames);
        const page = await collect(X.canvasFrameSource(job), job.frames);
        const other = await collect(await X.startExportWorker(fallback, []), fallback.frames);
        return { fonts, worker, page, other };`,
        job,
        { ...job, style: { ...job.style, font_name: "No Such Face" } },
      );
      // With the caption font the captions fall back to, which the page has loaded too.
      equal(
        r.fonts.map((f) => f.family),
        [TEST_FAMILY, "Noto Sans"],
        `export fonts at ${scale}`,
      );
      assert(r.worker.band && r.worker.band.w > 0, `no band at ${scale}`);
      assert(
        r.worker.batches.length >= 2 && r.worker.batches.every((b) => b.deflated && b.isView),
        `batches at ${scale}: ${JSON.stringify(r.worker.batches)}`,
      );
      equal(r.page, r.worker, `page against worker at ${scale}`);
      assert(
        JSON.stringify(canonical(r.other.batches)) !== JSON.stringify(canonical(r.worker.batches)),
        `the user font made no difference at ${scale}`,
      );
    }
  });

  await check("the worker loads a font from a path with a quote and parentheses, and skips a corrupt one", async () => {
    const job = twoRowJob(TEST_FAMILY, 0.5);
    const r = await driver.value(
      `${PAGE_HELPERS}
      const [job, file, corrupt] = args;
      job.style = exportStyle(job.style);
      const listed = await X.exportFonts(job.style, job.words, getFonts, B.convertFileSrc);
      const viaList = await collect(await X.startExportWorker(job, listed), job.frames);
      const odd = [{ family: "Broken Face", url: B.convertFileSrc(corrupt) }, { family: args[3], url: B.convertFileSrc(file) }];
      const viaPath = await collect(await X.startExportWorker(job, odd), job.frames);
      return { viaList, viaPath };`,
      job,
      fontFile,
      corrupt,
      TEST_FAMILY,
    );
    equal(r.viaPath, r.viaList, "bytes with the font from the odd path");
  });

  await check("a worker script that fails gives its message, or the renderer-stopped text", async () => {
    const r = await driver.value(
      `${PAGE_HELPERS}
      const job = args[0];
      job.style = exportStyle(job.style);
      const attempt = async (make) => { try { await X.startExportWorker(job, [], make); return "started"; } catch (e) { return e instanceof Error ? e.message : String(e); } };
      const broken = URL.createObjectURL(new Blob(["export const = ;"], { type: "text/javascript" }));
      return {
        missing: await attempt(() => new Worker("/assets/no-such-worker.js", { type: "module" })),
        syntax: await attempt(() => new Worker(broken, { type: "module" })),
      };`,
      twoRowJob("Anton", 0.5),
    );
    for (const [what, message] of Object.entries(r)) {
      assert(typeof message === "string" && message && message !== "started", `${what}: ${message}`);
    }
    console.log(`     worker failures read: ${JSON.stringify(r)}`);
  });
}
