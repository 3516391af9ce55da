// Milliseconds per composed-and-painted caption frame in WebKitGTK, the
// engine the preview and the export worker run in, on the page's canvas (the
// preview) and on an OffscreenCanvas in a worker (the export):
//   1. a plain outlined caption and a glow-and-shadow caption at 1080×1920
//      and 3840×2160;
//   2. at 1080×1920, every spoken-word effect, every animated entry and each
//      of the 128 built-in templates beside the plain outlined caption, as a
//      table with the ten worst;
// and writes a contact sheet of all 128 templates, each over one frame of a
// generated clip, to build/screens/templates.png.
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24" node bench/caption_frames.mjs build/morvela [frames] [table frames]
// With MORVELA_BENCH_TEMPLATES=<regular expression> only the templates whose
// names match are measured (no other rows, no contact sheet): quick enough to
// run an older and a newer engine one after the other, several times.
import fs from "node:fs";
import path from "node:path";
import { median, startApp } from "./webview.mjs";
import { harnessCode, installHarness } from "../ui/e2e/engine/bundle.mjs";
import { loadTemplateFonts, writeTemplateSheet } from "../ui/e2e/engine/contactSheet.mjs";
import { benchScenes, effectBenchScene, templateScene, testFonts } from "../ui/e2e/engine/scenes.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const frames = Number(process.argv[3] ?? 600);
const tableFrames = Number(process.argv[4] ?? 120);
const RUNS = 5;
const TABLE_RUNS = 3;
const GOAL_MS = 8;
const only = process.env.MORVELA_BENCH_TEMPLATES ? new RegExp(process.env.MORVELA_BENCH_TEMPLATES) : null;
const screensDir = path.join(path.dirname(app), "screens");
const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaBridge;`);

// The page's canvas is made as the preview makes its own and the worker's as
// the export worker does (for reading back); see the harness's bench.
async function measure(scene, times, n, runs) {
  const page = [];
  const worker = [];
  let haloBytes = 0;
  for (let i = 0; i < runs; i++) {
    const p = await driver.value(`return engineHarness.bench(args[0], args[1], args[2]);`, { ...scene, surface: "page" }, times, n);
    page.push(p.msPerFrame);
    haloBytes = Math.max(haloBytes, p.haloBytes);
    worker.push((await driver.value(`return await engineHarness.inWorker("bench", args[0], args[1], args[2]);`, scene, times, n)).msPerFrame);
  }
  return { page: median(page), worker: median(worker), haloBytes };
}

/** The bare canvas drawing the scene's caption as one outlined line, the same way and on the same surfaces. */
async function measureBare(scene, n, runs) {
  const page = [];
  const worker = [];
  for (let i = 0; i < runs; i++) {
    page.push((await driver.value(`return engineHarness.bareBench(args[0], args[1]);`, { ...scene, surface: "page" }, n)).msPerFrame);
    worker.push((await driver.value(`return await engineHarness.inWorker("bareBench", args[0], args[1]);`, scene, n)).msPerFrame);
  }
  return { page: median(page), worker: median(worker) };
}

try {
  await installHarness(driver, harnessCode());
  await driver.value(`return await engineHarness.loadFonts(args[0]);`, testFonts());
  await driver.value(`return await engineHarness.inWorker("loadFonts", args[0]);`, testFonts());
  // A frame every 1/60 s across the first captions, so highlights move and captions change.
  const times = Array.from({ length: 240 }, (_, i) => i / 60);
  if (!only) {
    console.log(`ms per frame, median of ${RUNS} runs of ${frames} frames (goals at 1080×1920: plain ≤ 2, glow ≤ 4, page and worker)`);
    console.log("beside each, the bare canvas drawing the same caption as one outlined line on the same surfaces");
  }
  for (const [label, stage] of only ? [] : [["1080×1920", { w: 1080, h: 1920 }], ["3840×2160", { w: 3840, h: 2160 }]]) {
    const scenes = benchScenes(stage, 1);
    const bare = await measureBare(scenes.plain_outlined, frames, RUNS);
    console.log(`${label}  ${"bare canvas".padEnd(16)} page ${bare.page.toFixed(2)}  worker ${bare.worker.toFixed(2)}`);
    for (const [name, scene] of Object.entries(scenes)) {
      const r = await measure(scene, times, frames, RUNS);
      console.log(
        `${label}  ${name.padEnd(16)} page ${r.page.toFixed(2)} (${(r.page / bare.page).toFixed(2)}× bare)  worker ${r.worker.toFixed(2)} (${(r.worker / bare.worker).toFixed(2)}× bare)  cached layers ${(r.haloBytes / 1048576).toFixed(1)} MiB`,
      );
    }
  }

  const { catalogue, found } = await loadTemplateFonts(driver, app, { loaded: true, worker: true });
  console.log(`\n${found} of ${catalogue.families.length} template families installed`);

  const stage = { w: 1080, h: 1920 };
  const rows = [];
  // Frames at 30 a second through the first 4 s: entries, spoken words and captions at rest in their share.
  const tableTimes = Array.from({ length: 120 }, (_, i) => i / 30);
  const add = async (kind, name, scene) => rows.push({ kind, name, ...(await measure(scene, tableTimes, tableFrames, TABLE_RUNS)) });
  await add("plain", "outlined caption", benchScenes(stage, 1).plain_outlined);
  if (!only) {
    for (const id of catalogue.highlights) await add("effect", id, effectBenchScene(stage, { highlight_style: id }));
    for (const id of catalogue.entries.filter((e) => e !== "none")) await add("entry", id, effectBenchScene(stage, { caption_animation: id }));
  }
  for (let i = 0; i < catalogue.templates.length; i++) {
    if (!only || only.test(catalogue.templates[i])) await add("template", catalogue.templates[i], templateScene(i, stage, 1));
  }

  console.log(`\n1080×1920, ms per frame, median of ${TABLE_RUNS} runs of ${tableFrames} frames (goal: ${GOAL_MS} ms on the page canvas)`);
  console.log(`${"kind".padEnd(9)} ${"name".padEnd(26)} ${"page".padStart(7)} ${"worker".padStart(7)}`);
  for (const r of rows) console.log(`${r.kind.padEnd(9)} ${r.name.padEnd(26)} ${r.page.toFixed(2).padStart(7)} ${r.worker.toFixed(2).padStart(7)}${r.page > GOAL_MS ? "  over" : ""}`);
  console.log("\nthe ten worst on the page canvas:");
  for (const r of [...rows].sort((a, b) => b.page - a.page).slice(0, 10)) {
    console.log(`${r.kind.padEnd(9)} ${r.name.padEnd(26)} ${r.page.toFixed(2).padStart(7)} ${r.worker.toFixed(2).padStart(7)}`);
  }
  const biggest = Math.max(...rows.map((r) => r.haloBytes));
  console.log(`largest cached shadow-and-glow layers: ${(biggest / 1048576).toFixed(1)} MiB`);

  // The contact sheet.
  if (!only) {
    const out = await writeTemplateSheet(driver, { app, root, file: path.join(screensDir, "templates.png"), loaded: true });
    console.log(`contact sheet: ${out}`);
  }
} finally {
  await stop();
}
console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
