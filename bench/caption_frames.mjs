// Milliseconds per composed-and-painted caption frame in WebKitGTK, the
// engine the preview and the export worker run in: a plain outlined caption
// and a glow-and-shadow caption, at 1080×1920 and 3840×2160, on the page's
// canvas (the preview) and on an OffscreenCanvas in a worker (the export).
//   cmake --build build -j4 && xvfb-run -a node bench/caption_frames.mjs build/morvela [frames]
import path from "node:path";
import { median, startApp } from "./webview.mjs";
import { harnessCode, installHarness } from "../ui/e2e/engine/bundle.mjs";
import { benchScenes, testFonts } from "../ui/e2e/engine/scenes.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const frames = Number(process.argv[3] ?? 600);
const RUNS = 5;
const { driver, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaBridge;`);

try {
  await installHarness(driver, harnessCode());
  await driver.value(`return await engineHarness.loadFonts(args[0]);`, testFonts());
  await driver.value(`return await engineHarness.inWorker("loadFonts", args[0]);`, testFonts());
  // A frame every 1/60 s across the first captions, so highlights move and captions change.
  const times = Array.from({ length: 240 }, (_, i) => i / 60);
  console.log(`ms per frame, median of ${RUNS} runs of ${frames} frames`);
  for (const [label, stage] of [["1080×1920", { w: 1080, h: 1920 }], ["3840×2160", { w: 3840, h: 2160 }]]) {
    for (const [name, scene] of Object.entries(benchScenes(stage, 1))) {
      const page = [];
      const worker = [];
      for (let i = 0; i < RUNS; i++) {
        page.push((await driver.value(`return engineHarness.bench(args[0], args[1], args[2]);`, { ...scene, surface: "page" }, times, frames)).msPerFrame);
        worker.push((await driver.value(`return await engineHarness.inWorker("bench", args[0], args[1], args[2]);`, scene, times, frames)).msPerFrame);
      }
      console.log(`${label}  ${name.padEnd(16)} page ${median(page).toFixed(2)}  worker ${median(worker).toFixed(2)}`);
    }
  }
} finally {
  await stop();
}
