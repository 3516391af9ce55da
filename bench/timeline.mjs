// The timeline with a one-hour project of 10,000 words against a one-minute
// one, in the same run of the real web view: the first render, a playhead
// tick, a drag step and a zoom step, each timed to the next painted frame
// (the first task after the animation frame that follows the change).
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/timeline.mjs build/morvela [RUNS]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { median, settle, startComponentPage } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 15);
const { driver, root, stop } = await startComponentPage(app);

const clip = path.join(root, "clip.mp4");
const made = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=5",
  "-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip], { timeout: 60000 });
if (made.status !== 0) throw new Error(`ffmpeg failed: ${made.stderr}`);
const info = await driver.value(`return window.morvelaBridge.invoke("get_video_info", { path: args[0] });`, clip);
const waited = await settle(driver);

// One word every 0.36 s, as speech runs; the media record stretched to the project's length.
const project = (seconds) => {
  const count = Math.round(seconds / 0.36);
  return {
    videoInfo: { ...info, duration: seconds },
    words: Array.from({ length: count }, (_, i) => ({ text: `word${i % 977}`, start: i * 0.36, end: i * 0.36 + 0.3, confidence: 0.9 })),
    style: { words_per_caption: 3, rtl: false },
  };
};

const measure = (props) => driver.value(
  `const [props, runs] = args;
   const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
   const host = window.__host;
   // The script's share: from the change to the end of the task that commits it (the first DOM
   // change, heard at that task's microtask checkpoint), then the layout forced there.
   const split = { script: [], layout: [] };
   const watched = () => document.querySelector(".timeline") ?? document.body;
   const timed = async (change, into) => {
     let t1 = 0, t2 = 0;
     const seen = into ? new MutationObserver(() => {
       if (t1) return;
       t1 = performance.now();
       void document.body.offsetHeight;
       t2 = performance.now();
     }) : null;
     seen?.observe(watched(), { subtree: true, childList: true, attributes: true, characterData: true });
     const t0 = performance.now();
     await change();
     await painted();
     const t3 = performance.now();
     seen?.disconnect();
     if (into && t1) { into.script.push(t1 - t0); into.layout.push(t2 - t1); }
     return t3 - t0;
   };
   const med = (xs) => xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : NaN;
   const first = [];
   for (let i = 0; i < 3; i++) first.push(await timed(() => host.mountComponent("Timeline", props)));
   await new Promise((r) => setTimeout(r, 500));
   const tick = [];
   for (let i = 1; i <= runs; i++) tick.push(await timed(() => host.update({ currentTime: 10 + i / 30 })));
   // A drag on the first clip, moved 4 pixels a step (the moves are read on the window).
   const clip = document.querySelector('[data-caption="0"] .clip__text');
   const r = clip.getBoundingClientRect();
   const at = { clientX: r.x + 10, clientY: r.y + r.height / 2, pointerId: 7, button: 0, buttons: 1, pointerType: "mouse", bubbles: true };
   clip.dispatchEvent(new PointerEvent("pointerdown", at));
   const drag = [];
   for (let i = 1; i <= runs; i++) drag.push(await timed(() => window.dispatchEvent(new PointerEvent("pointermove", { ...at, clientX: at.clientX + 4 * i }))));
   window.dispatchEvent(new PointerEvent("pointerup", at));
   const scroll = document.querySelector(".timeline__scroll");
   const zoom = [];
   for (let i = 1; i <= runs; i++) {
     const deltaY = i % 2 ? -100 : 100;
     zoom.push(await timed(() => scroll.dispatchEvent(new WheelEvent("wheel", { deltaY, ctrlKey: true, bubbles: true, cancelable: true, clientX: 400, clientY: r.y })), split));
   }
   const clips = document.querySelectorAll("[data-caption]").length;
   return { first: med(first), tick: med(tick), drag: med(drag), zoom: med(zoom), zoomScript: med(split.script), zoomLayout: med(split.layout), clips };`, props, runs);

const rows = [];
for (const [name, seconds] of [["1 minute", 60], ["1 hour", 3600], ["1 minute", 60], ["1 hour", 3600]]) {
  const m = await measure(project(seconds));
  rows.push([name, m]);
  console.log(`${name.padEnd(9)} first render ${m.first.toFixed(0)} ms, playhead tick ${m.tick.toFixed(1)} ms, drag step ${m.drag.toFixed(1)} ms, zoom step ${m.zoom.toFixed(1)} ms (script ${m.zoomScript.toFixed(1)}, then layout ${m.zoomLayout.toFixed(1)}) (${m.clips} clips drawn)`);
}
await stop();
const last = (name) => rows.filter(([n]) => n === name).pop()[1];
const a = last("1 minute");
const b = last("1 hour");
console.log(`ratios hour/minute (second pass): tick ${(b.tick / a.tick).toFixed(2)}, drag ${(b.drag / a.drag).toFixed(2)}, zoom ${(b.zoom / a.zoom).toFixed(2)} (script ${(b.zoomScript / a.zoomScript).toFixed(2)}, layout ${(b.zoomLayout / a.zoomLayout).toFixed(2)}), first render ${(b.first / a.first).toFixed(1)}`);
console.log("goals: tick and drag step under 16 ms and within 2× of the one-minute figures");
console.log(`page quiet after ${(waited / 1000).toFixed(1)} s; load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
