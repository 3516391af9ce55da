// Milliseconds per composed-and-painted caption frame in WebKitGTK, the
// engine the preview and the export worker run in: a plain outlined caption
// and a glow-and-shadow caption, at 1080×1920 and 3840×2160, on the page's
// canvas (the preview) and on an OffscreenCanvas in a worker (the export).
//   cmake --build build -j4 && xvfb-run -a node bench/caption_frames.mjs build/morvela [frames]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, freePort, waitFor } from "../ui/e2e/driver.mjs";
import { harnessCode, installHarness } from "../ui/e2e/engine/bundle.mjs";
import { benchScenes, testFonts } from "../ui/e2e/engine/scenes.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const frames = Number(process.argv[3] ?? 600);
const RUNS = 5;
const root = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-bench-"));
const env = { ...process.env, HOME: root, XDG_DATA_HOME: `${root}/d`, XDG_CACHE_HOME: `${root}/c`, TMPDIR: root, DBUS_SESSION_BUS_ADDRESS: `unix:path=${root}/no-bus` };
const port = await freePort();
const wd = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
const driver = new Driver(`http://127.0.0.1:${port}`, app);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  await waitFor("WebKitWebDriver", () => driver.call("GET", "/status", undefined, 2000), 15000);
  await driver.start();
  await driver.call("POST", driver.s("/timeouts"), { script: 600000 });
  await waitFor("the interface", () => driver.value(`return document.readyState === "complete" && !!window.morvelaBridge;`), 20000);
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
  await driver.stop();
  wd.kill("SIGKILL");
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
