// The preview stage playing a generated 20 s 1080×1920 H.264 clip in the real
// web view, with the plain outlined caption, the glow caption, a frosted-glass
// card and captions hidden, one after another in the same run: milliseconds
// spent in the stage's frame loop per animation frame (median, 95th
// percentile) and, over 10 s of playback, animation frames missed and video
// frames presented and dropped, and where the processor time went (the web
// process's threads by kind, the window's process and the X server); then the
// overlay's paints over 5 s paused.
//
// Then the same playing through caption changes with the templates whose
// captions cost most to fit or to draw, each caption shown for the first time
// as it comes; and in the editor, paused inside a caption, a drag of the
// inspector's Size slider by real pointer moves: how long after each pointer
// move the overlay is painted for the new size, and whether any painted frame
// has ink on the picture's edge (a caption cut off by the frame).
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24" node bench/preview_stage.mjs build/morvela [ROUNDS] [PARTS]
// PARTS: a comma-separated choice of "modes", "templates" and "drag" (all three unless given).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { waitFor } from "../ui/e2e/driver.mjs";
import { openStoredProject } from "../ui/e2e/editorProject.mjs";
import { makeKit } from "../ui/e2e/kit.mjs";
import { markGuideDone } from "../ui/e2e/pagesHarness.mjs";
import { median, settle, startComponentPage } from "./webview.mjs";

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
const parts = new Set((process.argv[4] ?? "modes,templates,drag").split(","));
const PLAY_MS = 10000;
const { driver, root, stop } = await startComponentPage(app);
// The driver and the application are stopped however the run ends.
try {
  const kit = makeKit(driver);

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
  /** Letter by letter, whose captions cost the fit most, then the costliest to draw. */
  const TEMPLATES = ["Character Snap", "Pixel Word", "Typewriter Cursor", "Animated Box", "Rainbow Rush", "3D Extrude", "Fire Blaze"];
  const PAUSED_MS = 5000;
  const FRAME_MS = 1000 / 60;

  /** Every built-in template's whole style, as the interface applies it. */
  async function templateStyles() {
    const uiDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "ui");
    const { buildSync } = createRequire(path.join(uiDir, "package.json"))("esbuild");
    const out = buildSync({
      stdin: {
        contents: `import { BUILT_IN_TEMPLATES } from "./src/templates/builtIn";
          import { defaultCaptionStyle, templateStyleOf } from "./src/style/captionStyle";
          import { entryDurationOf } from "./src/engine/renderers";
          export const styles = Object.fromEntries(BUILT_IN_TEMPLATES.map((t) => [t.name, { ...defaultCaptionStyle(), ...templateStyleOf(t.style) }]));
          export { entryDurationOf };`,
        resolveDir: uiDir,
        loader: "ts",
      },
      bundle: true, format: "esm", platform: "node", write: false, logLevel: "error",
    });
    return import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString("base64")}`);
  }
  const { styles, entryDurationOf } = await templateStyles();

  // Every animation-frame callback the page asks for is timed; the benchmark's own frames use the real one.
  await driver.value(`
    const real = window.requestAnimationFrame.bind(window);
    window.__realRaf = real;
    window.__loopMs = [];
    window.__loopAt = [];
    window.requestAnimationFrame = (cb) => real((ts) => {
      const t0 = performance.now();
      const at = window.__stageVideo?.currentTime;
      try { cb(ts); } finally { window.__loopMs.push(performance.now() - t0); window.__loopAt.push(at); }
    });`);

  const info = await driver.value(`return window.morvelaBridge.invoke("get_video_info", { path: args[0] });`, clip);

  /** Mounts the stage with `mode`, plays 10 s from the start and measures; then, paused inside a caption, counts the overlay's paints. */
  async function play(mode) {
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
       window.__loopAt.length = 0;
       await v.play();
       await end();
       on = false; counting.on = false;
       if (overlay) delete overlay.clearRect;
       const loop = window.__loopMs.slice();
       // The loop of the first frame that shows each caption, where its fit, if made on the frame, is made.
       const at = window.__loopAt.slice();
       const firsts = args[1].map((s) => { const i = at.findIndex((x) => typeof x === "number" && x >= s); return i >= 0 ? loop[i] : null; }).filter((x) => x !== null);
       const q1 = v.getVideoPlaybackQuality();
       v.pause();
       const interval = 1000 / 60;
       const missed = gaps.reduce((n, g) => n + Math.max(0, Math.round(g / interval) - 1), 0);
       const over = loop.filter((x) => x > interval).length;
       loop.sort((a, b) => a - b);
       firsts.sort((a, b) => a - b);
       return { median: loop[Math.floor(loop.length / 2)], p95: loop[Math.floor(loop.length * 0.95)], longest: loop.at(-1) ?? 0, over,
         firstMedian: firsts[Math.floor(firsts.length / 2)] ?? 0, firstLongest: firsts.at(-1) ?? 0, firsts: firsts.length,
         frames: gaps.length, missed, presented,
         dropped: q1.droppedVideoFrames - q0.droppedVideoFrames, decoded: q1.totalVideoFrames - q0.totalVideoFrames, playingPaints: paints };`,
      PLAY_MS,
      mode.showCaptions ? captionStarts(mode.style.words_per_caption) : [],
    );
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
    return m;
  }
  /** When each caption of the first 10.5 s of playing starts, after the first (shown before playing). */
  const captionStarts = (n) => words.filter((w, i) => i > 0 && i % n === 0 && w.start <= 10.5).map((w) => w.start);
  const of30 = (presented) => (100 * presented) / ((30 * PLAY_MS) / 1000);
  const playLine = (m) =>
    `loop ${m.median.toFixed(2)} ms median, ${m.p95.toFixed(2)} ms p95, ${m.longest.toFixed(0)} ms longest, ${m.over} over a display frame; a caption's first frame ${m.firstMedian.toFixed(0)} ms median, ${m.firstLongest.toFixed(0)} ms longest (${m.firsts}); ${m.frames} animation frames, ${m.missed} missed; video frames presented ${m.presented} (${of30(m.presented).toFixed(0)} % of 30 fps), dropped ${m.dropped}; ${m.paints} paints in ${PAUSED_MS / 1000} s paused; ${m.playingPaints} paints playing`;

  const results = {};
  const runs = [
    ...(parts.has("modes") ? Object.entries(MODES) : []),
    ...(parts.has("templates")
      ? [["captions hidden", MODES["captions hidden"]], ...TEMPLATES.map((name) => [name, { style: styles[name], showCaptions: true }])]
      : []),
  ];
  for (let r = 0; r < rounds && runs.length; r++) {
    for (const [name, mode] of runs) {
      const m = await play(mode);
      (results[name] ??= []).push(m);
      console.log(`round ${r + 1} ${name.padEnd(18)} ${playLine(m)}\n    processor s: ${spentText(m.cpu)}`);
    }
  }

  const med = (name, key) => median(results[name].map((m) => m[key]));
  if (runs.length) {
    const hiddenPresented = med("captions hidden", "presented");
    console.log("\nmedians over the rounds:");
    for (const name of Object.keys(results)) {
      const share = (100 * med(name, "presented")) / hiddenPresented;
      const cpu = Object.fromEntries(KINDS.map((k) => [k, median(results[name].map((m) => m.cpu[k]))]));
      console.log(`${name.padEnd(18)} processor s while playing (medians): ${spentText(cpu)}`);
      console.log(`${name.padEnd(18)} loop ${med(name, "median").toFixed(2)} ms median, ${med(name, "p95").toFixed(2)} ms p95, ${med(name, "longest").toFixed(0)} ms longest, ${med(name, "over")} over a display frame; a caption's first frame ${med(name, "firstMedian").toFixed(0)} ms median, ${med(name, "firstLongest").toFixed(0)} ms longest; missed ${med(name, "missed")}; presented ${med(name, "presented")} (${share.toFixed(0)} % of captions hidden, ${of30(med(name, "presented")).toFixed(0)} % of 30 fps), dropped ${med(name, "dropped")}; paints while paused ${med(name, "paints")}, playing ${med(name, "playingPaints")}`);
    }
    console.log("goals: plain outlined under 4 ms median; at least 95 % of the caption-less run's presented frames;");
    console.log("       glass: at least 90 % of the video's 30 frames a second presented, and no paint over 5 s paused;");
    console.log("       templates: at least 98 % of the frames presented while playing through their captions");
  }

  if (parts.has("drag")) await dragSlider();
  console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);

  /**
   * In the editor, paused inside a caption of each template, the Size slider
   * dragged right and back by real pointer moves, a display frame apart: for
   * each move that changed the size, the time from the pointer event to the end
   * of the overlay's paint for it; and, for every paint of the overlay during
   * the drag and until the page is quiet after it, whether ink lies on the
   * picture's edge.
   */
  async function dragSlider() {
    await driver.value(`location.hash = ""; return null;`);
    await markGuideDone(driver, waitFor);
    await waitFor("the home page", () => driver.value(`return !!window.morvelaShell?.openProjectById && !!document.querySelector(".sidebar");`), 120000);
    const STEPS = 30;
    const STEP_PX = 3;
    const all = [];
    for (const name of TEMPLATES) {
      const id = `drag-${TEMPLATES.indexOf(name)}`;
      await openStoredProject(driver, kit, { id, file: clip, words, data: { style: styles[name] }, timeoutMs: 120000 });
      // Paused just after the last word of the second caption starts, where a growing word reaches furthest,
      // or at its end when its entry animation (which may pass the frame's edge while it lasts) is longer.
      const n = styles[name].words_per_caption;
      const entryEnd = words[n].start + entryDurationOf(styles[name].caption_animation);
      const pause = Math.max(words[2 * n - 1].start + 0.06, Math.min(entryEnd + 0.02, words[2 * n - 1].end - 0.01));
      if (pause < entryEnd) throw new Error(`${name}: paused in the entry`);
      await driver.value(`window.morvelaShell.editor.seek(args[0]); return null;`, pause);
      await kit.until("the paused picture inside a caption", () => driver.value(
        `const v = document.querySelector(".stage__video");
         return !!v && v.paused && !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - args[0]) < 0.001 && document.fonts.status === "loaded" && !!document.querySelector("canvas.stage__overlay");`, pause), 120000);
      if (!(await driver.value(`return !!document.querySelector('.editor__right [data-section="font"].insp-section--open');`))) {
        await kit.click(".editor__right .rpanel__tab:nth-child(2)");
        if (!(await driver.value(`return !!document.querySelector('.editor__right [data-section="font"].insp-section--open');`)))
          await kit.click('.editor__right [data-section="font"] .insp-section__head');
      }
      const slider = '.editor__right [data-section="font"] input[aria-label="Size"]';
      await kit.find(slider);
      await settle(driver, { quietMs: 1500 });
      // The page notes each pointer move and size change, and each paint of the overlay as its task ends.
      await driver.value(
        `const slider = document.querySelector(args[0]);
         const canvas = document.querySelector("canvas.stage__overlay");
         const ctx = canvas.getContext("2d");
         const s = (window.__drag = { moves: [], inputs: [], paints: [], edge: 0 });
         slider.addEventListener("pointermove", (e) => s.moves.push(e.timeStamp), { capture: true });
         slider.addEventListener("input", (e) => s.inputs.push({ at: e.timeStamp, move: s.moves.at(-1) ?? e.timeStamp, value: Number(slider.value) }), { capture: true });
         const clear = ctx.clearRect;
         let pending = false;
         ctx.clearRect = function (...a) {
           const out = clear.apply(this, a);
           if (!pending) {
             pending = true;
             queueMicrotask(() => {
               pending = false;
               const at = performance.now();
               // Solid ink (letters, outlines, cards; not a glow's or a shadow's fringe) on the picture's
               // outermost rows and columns: a caption the frame cuts off.
               const w = canvas.width, h = canvas.height;
               let inked = 0;
               for (const [x, y, cw, ch] of [[0, 0, w, 1], [0, h - 1, w, 1], [0, 0, 1, h], [w - 1, 0, 1, h]]) {
                 const d = ctx.getImageData(x, y, cw, ch).data;
                 for (let i = 3; i < d.length; i += 4) if (d[i] >= 250) inked++;
               }
               if (inked) s.edge++;
               s.paints.push({ at, inked });
             });
           }
           return out;
         };
         return null;`,
        slider,
      );
      const { r, value } = await driver.value(
        `const el = document.querySelector(args[0]);
         el.scrollIntoView({ block: "center" });
         const b = el.getBoundingClientRect();
         return { r: { x: b.x, y: b.y, width: b.width, height: b.height }, value: Number(el.value) };`,
        slider,
      );
      const x0 = Math.round(r.x + ((value - 20) / 380) * r.width);
      const y0 = Math.round(r.y + r.height / 2);
      const moves = [];
      for (let i = 1; i <= STEPS; i++) moves.push({ type: "pointerMove", x: x0 + i * STEP_PX, y: y0, duration: 16 });
      for (let i = STEPS - 1; i >= 0; i--) moves.push({ type: "pointerMove", x: x0 + i * STEP_PX, y: y0, duration: 16 });
      await driver.call("POST", driver.s("/actions"), {
        actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pointerMove", x: x0, y: y0, duration: 0 }, { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }] }],
      });
      await settle(driver, { quietMs: 1500 });
      const d = await driver.value(`return window.__drag;`);
      // Each size change against the first paint that ended after it.
      const steps = d.inputs.map((input) => {
        const paint = d.paints.find((p) => p.at >= input.at);
        return paint ? paint.at - input.move : Infinity;
      });
      const sorted = [...steps].sort((a, b) => a - b);
      const within = steps.filter((x) => x <= FRAME_MS).length;
      const line = {
        name, steps: steps.length, paints: d.paints.length, edge: d.edge,
        median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)], longest: sorted.at(-1), within,
      };
      all.push(line);
      console.log(`drag ${name.padEnd(18)} ${line.steps} size steps: pointer → painted ${line.median?.toFixed(1)} ms median, ${line.p95?.toFixed(1)} ms p95, ${line.longest?.toFixed(1)} ms longest; ${within} of ${line.steps} within one display frame; ${line.paints} paints, ${line.edge} with ink on the frame's edge`);
      await kit.press("Escape");
    }
    console.log("goal: every step painted within one display frame (16.7 ms) of its pointer event, no paint with ink on the frame's edge");
  }
} finally {
  await stop();
}
