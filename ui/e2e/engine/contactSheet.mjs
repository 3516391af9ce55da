// The contact sheet of every built-in template, each over one frame of a
// generated clip, drawn by the real engine in a driven page. Shared by the
// caption-frame benchmark and the main road.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { harnessCode, installHarness } from "./bundle.mjs";
import { templateScene, testFonts } from "./scenes.mjs";

/** The caption fonts installed beside the executable, as the harness loads them. */
export function installedFonts(app) {
  const dir = path.join(path.dirname(app), "fonts");
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((f) => /\.(ttf|otf)$/.test(f))
    .map((f) => ({ file: f, data: fs.readFileSync(path.join(dir, f)).toString("base64") }));
}

/** One frame of a generated clip, as a PNG, base64. */
function clipFrame(dir, w, h) {
  const file = path.join(dir, "sheet-frame.png");
  // A calm dusk gradient, so the captions read as they would over footage.
  const source = `gradients=s=${w}x${h}:c0=0x1d2b3a:c1=0x7a5a44:x0=0:y0=0:x1=${w}:y1=${h}:nb_colors=2:duration=1`;
  const r = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", file],
    { timeout: 60000 },
  );
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
  return fs.readFileSync(file).toString("base64");
}

/**
 * Loads the harness (unless `loaded`) and the templates' installed families
 * into the page, and loads them in the harness's worker too when `worker`;
 * gives the catalogue and how many families were found.
 */
export async function loadTemplateFonts(driver, app, { loaded = false, worker = false } = {}) {
  if (!loaded) {
    await installHarness(driver, harnessCode());
    await driver.value(`return await engineHarness.loadFonts(args[0]);`, testFonts());
  }
  const catalogue = await driver.value(`return engineHarness.catalogue();`);
  // A file is named after its family without spaces.
  const files = new Map(installedFonts(app).map((f) => [f.file.replace(/\.(ttf|otf)$/, ""), f.data]));
  const fontSpecs = [];
  for (const family of catalogue.families) {
    const data = files.get(family.replace(/ /g, ""));
    if (data) fontSpecs.push({ family, data });
  }
  await driver.value(`return await engineHarness.loadFonts(args[0]);`, fontSpecs);
  if (worker) await driver.value(`return await engineHarness.inWorker("loadFonts", args[0]);`, fontSpecs);
  return { catalogue, found: fontSpecs.length };
}

/** Draws the sheet (16 columns of 270×480 tiles at 1.1 s) into `file`; gives the file. */
export async function writeTemplateSheet(driver, { app, root, file, loaded = false }) {
  const { catalogue } = await loadTemplateFonts(driver, app, { loaded });
  const tile = { w: 1080, h: 1920 };
  const scenes = catalogue.templates.map((_, i) => templateScene(i, tile, 0.25));
  const sheet = await driver.value(
    `return await engineHarness.contactSheet(args[0], args[1], args[2], args[3], args[4]);`,
    scenes,
    catalogue.templates,
    1.1,
    clipFrame(root, 270, 480),
    16,
  );
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.from(sheet, "base64"));
  return file;
}
