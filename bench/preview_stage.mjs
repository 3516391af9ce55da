// The preview stage playing a generated 20 s 1080×1920 H.264 clip in the real
// web view, with the plain outlined caption, the glow caption, a frosted-glass
// card and captions hidden, one after another in the same run: milliseconds
// spent in the stage's frame loop per animation frame (median, 95th
// percentile) and, over 10 s of playback, animation frames missed and video
// frames presented and dropped, and where the processor time went (the web
// process's threads by kind, the window's process and the X server); then the
// overlay's paints over 5 s paused.
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24" node bench/preview_stage.mjs build/morvela [ROUNDS]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { waitFor } from "../ui/e2e/driver.mjs";
import { median, startComponentPage } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const TICK = 100; // clock ticks a second in /proc

const statFields = (file) => {
  const s = fs.readFileSync(file, "utf8");
  return { name: s.slice(s.indexOf("(") + 1, s.lastIndexOf(")")), f: s.slice(s.lastIndexOf(")") + 2).split(" ") };
};
/** What a web process thread does, from its name: software GL (llvmpipe), compositing, the page's main thread, or the rest (media, I/O). */
const kindOf = (name, main) => (main ? "main" : name.startsWith("llvmpipe") ? "GL" : /Compositor/i.test(name) ? "compositor" : "other");
/** Processor ticks so far of this run's processes (below the xvfb-run that started this script), the web process's by thread kind. */
function processorTicks() {
  const children = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(statFields(`/proc/${d}/stat`).f[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(d);
    } catch {
      // gone meanwhile
    }
  }
  const out = {};
  const add = (k, v) => (out[k] = (out[k] ?? 0) + v);
  const ticks = (f) => Number(f[11]) + Number(f[12]);
  const walk = (pid) => {
    for (const k of children.get(pid) ?? []) {
      try {
        const { name, f } = statFields(`/proc/${k}/stat`);
        if (name.startsWith("WebKitWebProces")) {
          for (const t of fs.readdirSync(`/proc/${k}/task`)) {
            const th = statFields(`/proc/${k}/task/${t}/stat`);
            add(`web ${kindOf(th.name, t === k)}`, ticks(th.f));
          }
        } else if (name === "Xvfb") add("X server", ticks(f));
        else if (k !== String(process.pid) && !name.startsWith("WebKitWebDriv") && !name.startsWith("WebKitNetwork")) add("window", ticks(f));
      } catch {
        // gone meanwhile
      }
      walk(Number(k));
    }
  };
  walk(process.ppid);
  return out;
}
const KINDS = ["web main", "web GL", "web compositor", "web other", "window", "X server"];
const spent = (a, b) => Object.fromEntries(KINDS.map((k) => [k, ((b[k] ?? 0) - (a[k] ?? 0)) / TICK]));
const spentText = (m) => KINDS.map((k) => `${k} ${m[k].toFixed(1)}`).join(", ");
const rounds = Number(process.argv[3] ?? 2);
const PLAY_MS = 10000;
const { driver, root, stop } = await startComponentPage(app);

const clip = path.join(root, "tall.mp4");
const made = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1080x1920:rate=30:duration=20",
  "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", clip], { timeout: 300000 });
if (made.status !== 0) throw new Error(`ffmpeg failed: ${made.stderr}`);

const texts = ["make", "it", "count", "every", "single", "time", "we", "go"];
const words = Array.from({ length: 50 }, (_, i) => ({ text: texts[i % texts.length], start: i * 0.4, end: i * 0.4 + 0.35, confidence: 1 }));
const base = { position: "bottom", words_per_caption: 4, outline_size: 4, highlight_current_word: true, highlight_style: "text_color" };
const MODES = {
  "captions hidden": { style: base, showCaptions: false },
  "plain outlined": { style: base, showCaptions: true },
  glow: { style: { ...base, outline_size: 0, glow_color: "#00E5FF", glow_size: 0.5, glow_opacity: 0.9 }, showCaptions: true },
  // A frosted card as "Liquid Glass" draws it: the blurred picture follows the video under the card.
  glass: {
    style: { ...base, outline_size: 0, highlight_style: "karaoke_fill", caption_bg_color: "#FFFFFF", caption_bg_opacity: 0.2, caption_bg_radius: 1.4, caption_bg_pad_x: 1.3, caption_bg_pad_y: 0.75, caption_bg_blur: 0.3 },
    showCaptions: true,
  },
};
const PAUSED_MS = 5000;

// Every animation-frame callback the page asks for is timed; the benchmark's own frames use the real one.
await driver.value(`
  const real = window.requestAnimationFrame.bind(window);
  window.__realRaf = real;
  window.__loopMs = [];
  window.requestAnimationFrame = (cb) => real((ts) => { const t0 = performance.now(); try { cb(ts); } finally { window.__loopMs.push(performance.now() - t0); } });`);

const info = await driver.value(`return window.morvelaBridge.invoke("get_video_info", { path: args[0] });`, clip);
const results = Object.fromEntries(Object.keys(MODES).map((k) => [k, []]));
for (let r = 0; r < rounds; r++) {
  for (const [name, mode] of Object.entries(MODES)) {
    await driver.value(`await window.__host.mountComponent("PreviewStage", args[0]);`, { videoInfo: info, words, ...mode, seekTime: 0 });
    // Waited for from here in short calls: a loaded machine can take longer than one call may.
    await waitFor("the video", () => driver.value(`return (window.__stageVideo?.readyState ?? 0) >= 3;`), 120000);
    const ticks0 = processorTicks();
    const m = await driver.value(
      `const ms = args[0]; const end = () => new Promise((r) => setTimeout(r, ms));
       const v = window.__stageVideo;
       await new Promise((r) => setTimeout(r, 500));
       v.muted = true;
       let presented = 0; const counting = { on: true };
       const onFrame = () => { if (!counting.on) return; presented++; v.requestVideoFrameCallback(onFrame); };
       v.requestVideoFrameCallback(onFrame);
       const gaps = []; let last = 0; let on = true;
       const frame = (ts) => { if (!on) return; if (last) gaps.push(ts - last); last = ts; window.__realRaf(frame); };
       window.__realRaf(frame);
       const q0 = v.getVideoPlaybackQuality();
       const overlay = document.querySelector("canvas.stage__overlay")?.getContext("2d");
       const clear = overlay?.clearRect;
       let paints = 0;
       if (overlay) overlay.clearRect = function (...a) { paints++; return clear.apply(this, a); };
       window.__loopMs.length = 0;
       await v.play();
       await end();
       on = false; counting.on = false;
       if (overlay) delete overlay.clearRect;
       const loop = window.__loopMs.slice();
       const q1 = v.getVideoPlaybackQuality();
       v.pause();
       const interval = 1000 / 60;
       const missed = gaps.reduce((n, g) => n + Math.max(0, Math.round(g / interval) - 1), 0);
       loop.sort((a, b) => a - b);
       return { median: loop[Math.floor(loop.length / 2)], p95: loop[Math.floor(loop.length * 0.95)], frames: gaps.length, missed, presented,
         dropped: q1.droppedVideoFrames - q0.droppedVideoFrames, decoded: q1.totalVideoFrames - q0.totalVideoFrames, playingPaints: paints };`, PLAY_MS);
    m.cpu = spent(ticks0, processorTicks());
    // Paused inside a caption: the overlay's paints (each starts by clearing it).
    m.paints = await driver.value(
      `const v = window.__stageVideo;
       v.currentTime = 2.1;
       await new Promise((r) => v.addEventListener("seeked", r, { once: true }));
       await new Promise((r) => setTimeout(r, 500));
       const overlay = document.querySelector("canvas.stage__overlay").getContext("2d");
       const clear = overlay.clearRect;
       let paints = 0;
       overlay.clearRect = function (...a) { paints++; return clear.apply(this, a); };
       await new Promise((r) => setTimeout(r, args[0]));
       delete overlay.clearRect;
       return paints;`, PAUSED_MS);
    results[name].push(m);
    console.log(`round ${r + 1} ${name.padEnd(16)} loop ${m.median.toFixed(2)} ms median, ${m.p95.toFixed(2)} ms p95; ${m.frames} animation frames, ${m.missed} missed; video frames presented ${m.presented} (${((100 * m.presented) / (30 * PLAY_MS / 1000)).toFixed(0)} % of 30 fps), dropped ${m.dropped}; ${m.paints} paints in ${PAUSED_MS / 1000} s paused; ${m.playingPaints} paints playing\n    processor s: ${spentText(m.cpu)}`);
  }
}
await stop();

const med = (name, key) => median(results[name].map((m) => m[key]));
const hiddenPresented = med("captions hidden", "presented");
console.log("\nmedians over the rounds:");
for (const name of Object.keys(MODES)) {
  const share = (100 * med(name, "presented")) / hiddenPresented;
  const of30 = (100 * med(name, "presented")) / ((30 * PLAY_MS) / 1000);
  const cpu = Object.fromEntries(KINDS.map((k) => [k, median(results[name].map((m) => m.cpu[k]))]));
  console.log(`${name.padEnd(16)} processor s while playing (medians): ${spentText(cpu)}`);
  console.log(`${name.padEnd(16)} loop ${med(name, "median").toFixed(2)} ms median, ${med(name, "p95").toFixed(2)} ms p95; missed ${med(name, "missed")}; presented ${med(name, "presented")} (${share.toFixed(0)} % of captions hidden, ${of30.toFixed(0)} % of 30 fps), dropped ${med(name, "dropped")}; paints while paused ${med(name, "paints")}, playing ${med(name, "playingPaints")}`);
}
console.log("goals: plain outlined under 4 ms median; at least 95 % of the caption-less run's presented frames;");
console.log("       glass: at least 90 % of the video's 30 frames a second presented, and no paint over 5 s paused");
console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
