// The application at rest: processor time of the app and of each WebKit
// process it started, over a span with nothing happening, read from /proc.
// The window is mapped and given the input focus (xdotool's windowfocus, an
// XSetInputFocus: Xvfb runs no window manager), once with Home shown and once
// with the window unmapped, and once with the editor open on a paused clip.
// The editor's opening is sampled too, every 100 ms from the call that opens
// it: when the processes settle, the processor-seconds that took, and which
// threads of the web process spent them.
//   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/idle.mjs build/morvela [SECONDS [editor]]   # default 30; "editor": that state alone
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeKit } from "../ui/e2e/kit.mjs";
import { ffmpeg, openStoredProject, timedWords } from "../ui/e2e/editorProject.mjs";
import { startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const seconds = Number(process.argv[3] ?? 30);
const editorOnly = process.argv[4] === "editor"; // only the editor's opening and rest
const SETTLE_MS = 5000;
const SAMPLE_MS = 100;
const WATCH_MS = 10000; // how long the opening is watched after the paused picture shows
const BUSY = 0.2; // share of a core above which a sample counts as busy
const TICK = 100;  // clock ticks per second of /proc's utime and stime (USER_HZ)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const RUNNING = `return document.getAnimations().filter((a) => a.playState === "running").length;`;
const load = () => fs.readFileSync("/proc/loadavg", "utf8").trim();

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");  // from field 3 (state) on
    return {
      comm: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")),
      ppid: Number(f[1]),
      ticks: Number(f[11]) + Number(f[12]),
      children: Number(f[13]) + Number(f[14]), // of the children that ended: the app's ffmpeg and ffprobe runs
    };
  } catch {
    return null;
  }
}

/** The application started for HOME `root`, found by its environment. */
function appPid(root) {
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== app) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${root}`)) return Number(pid);
    } catch {}
  }
  throw new Error("the application's process was not found");
}

/** The application and every process below it: pid → name. */
function tree(top) {
  const all = fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map((p) => [Number(p), stat(p)]).filter(([, s]) => s);
  const found = new Map([[top, "app"]]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, s] of all) if (!found.has(pid) && found.has(s.ppid)) (found.set(pid, s.comm), (grew = true));
  }
  return found;
}

/** Percent of one core per process over `seconds`, the window left alone. */
async function measure(top) {
  running = await driver.value(RUNNING);
  const procs = tree(top);
  const before = new Map([...procs.keys()].map((pid) => [pid, stat(pid)?.ticks ?? 0]));
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const secs = (performance.now() - t0) / 1000;
  const rows = [];
  for (const [pid, name] of procs) {
    const s = stat(pid);
    if (s) rows.push({ name, pid, percent: ((s.ticks - before.get(pid)) / TICK / secs) * 100 });
  }
  return rows;
}

/** The threads of `pid`: tid → { comm, ticks }. */
function threads(pid) {
  const found = new Map();
  let tids = [];
  try {
    tids = fs.readdirSync(`/proc/${pid}/task`);
  } catch {}
  for (const tid of tids) {
    const s = stat(`${pid}/task/${tid}`);
    if (s) found.set(Number(tid), s);
  }
  return found;
}

/** What a thread of the web process does, by its name (`main` for the process's first thread). */
const GROUPS = [
  ["compositor", /Compositor/],
  ["software GL", /^llvmpipe/],
  ["painting", /Skia|Paint/],
  ["media", /^(qtdemux|multiqueue|aqueue|vqueue|typefind|avdec|gst|videodec|audiodec|queue)|:src$|:sink$/],
];
const groupOf = (pid, tid, comm) => (pid === tid ? "main" : (GROUPS.find(([, re]) => re.test(comm))?.[0] ?? "other"));

/**
 * Samples, every SAMPLE_MS, the processor ticks of the application and of its
 * web processes, these by what their threads do, until `stop()`; marks set on
 * the way (`mark(name)`) are times on the same clock.
 */
function sampler(top) {
  const procs = tree(top);
  const webPids = [...procs].filter(([, n]) => n === "WebKitWebProces").map(([p]) => p);
  const t0 = performance.now();
  const samples = [];
  const first = new Map(), last = new Map(), names = new Map(); // "pid/tid" → ticks, name
  const take = () => {
    const own = stat(top);
    const sample = { t: performance.now() - t0, app: own?.ticks ?? 0, tools: own?.children ?? 0, web: 0, groups: {} };
    for (const p of webPids)
      for (const [tid, s] of threads(p)) {
        const key = `${p}/${tid}`;
        if (!first.has(key)) first.set(key, s.ticks);
        last.set(key, s.ticks);
        names.set(key, s.comm);
      }
    // Threads that ended keep their last count, so the sums never fall.
    for (const [key, ticks] of last) {
      const [p, tid] = key.split("/").map(Number);
      const g = groupOf(p, tid, names.get(key));
      sample.groups[g] = (sample.groups[g] ?? 0) + ticks;
      sample.web += ticks;
    }
    samples.push(sample);
  };
  take();
  const timer = setInterval(take, SAMPLE_MS);
  const marks = {};
  return {
    now: () => performance.now() - t0,
    mark: (name) => (marks[name] = performance.now() - t0),
    stop() {
      clearInterval(timer);
      take();
      const byName = new Map();
      for (const [key, ticks] of last) {
        const name = names.get(key).replace(/\d+$/, "#");
        byName.set(name, (byName.get(name) ?? 0) + ticks - first.get(key));
      }
      return { samples, marks, threads: [...byName].sort((a, b) => b[1] - a[1]) };
    },
  };
}

/**
 * The opening read from its samples: settled at the end of the last sample
 * after `from` in which the app and the web process together used more than
 * BUSY of a core; what they spent from the first sample to then, and percent
 * of a core per half second from the first sample, in all and by thread group.
 */
function opening({ samples, marks, threads: byThread }, from) {
  const total = (s) => s.app + s.web;
  let settled = from;
  for (let i = 1; i < samples.length; i++) {
    const [a, b] = [samples[i - 1], samples[i]];
    if (b.t > from && (total(b) - total(a)) / TICK / ((b.t - a.t) / 1000) > BUSY) settled = b.t;
  }
  const upTo = samples.findLast((s) => s.t <= settled) ?? samples[0];
  const first = samples[0];
  const spent = { app: (upTo.app - first.app) / TICK, web: (upTo.web - first.web) / TICK, tools: (upTo.tools - first.tools) / TICK };
  const series = { all: [], app: [] };
  for (const g of ["main", ...GROUPS.map(([n]) => n), "other"]) series[g] = [];
  for (let t = 0; t < samples.at(-1).t; t += 500) {
    const a = samples.findLast((s) => s.t <= t) ?? first;
    const b = samples.findLast((s) => s.t <= t + 500);
    if (!b || b === a) continue;
    const pc = (x, y) => Math.round(((y - x) / TICK / ((b.t - a.t) / 1000)) * 100);
    series.all.push(pc(total(a), total(b)));
    series.app.push(pc(a.app, b.app));
    for (const g of Object.keys(series)) if (g !== "all" && g !== "app") series[g].push(pc(a.groups[g] ?? 0, b.groups[g] ?? 0));
  }
  return { settled, spent, marks, series, byThread };
}

function xdotool(...args) {
  const r = spawnSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}

// GStreamer keeps the list of its plugins in the user's cache, and the web
// process makes it, scanning every plugin (seconds on a loaded machine), when
// it first plays media without one: a user pays that once, not on each
// opening. The benchmark's fresh HOMEs share one list kept beside them.
const gstRegistry = path.join(os.tmpdir(), "morvela-bench", "gstreamer-registry.bin");
fs.mkdirSync(path.dirname(gstRegistry), { recursive: true });
const gstWarm = fs.existsSync(gstRegistry);
process.env.GST_REGISTRY_1_0 = gstRegistry;

const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell;`);
const kit = makeKit(driver);
let running = 0;
const GOAL = 2;
const report = (label, rows) => {
  const named = (n) => rows.filter((r) => r.name === n).reduce((s, r) => s + r.percent, 0);
  const own = named("app"), web = named("WebKitWebProces");
  const others = rows.filter((r) => r.name !== "app" && r.name !== "WebKitWebProces").map((r) => `${r.name} ${r.percent.toFixed(2)} %`).join(", ");
  console.log(`${label}: app ${own.toFixed(2)} %, web process ${web.toFixed(2)} % of one core over ${seconds} s` +
    `${others ? ` (also ${others})` : ""}; load ${load()}`);
  if (running) console.log(`  animations running meanwhile: ${running}`);
  console.log(`  goal < ${GOAL} % each: ${own < GOAL && web < GOAL ? "met" : "not met"}`);
};
try {
  const pid = appPid(root);
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(pid)).split("\n")[0];
  const focus = async () => {
    xdotool("windowfocus", "--sync", window);
    await kit.until("the page to have the focus", () => driver.value(`return document.hasFocus() && document.visibilityState === "visible";`));
  };
  console.log(`load average at the start: ${load()} (${os.cpus().length} processors)`);

  // Home, past the first-start guide.
  await driver.value(`localStorage.setItem("morvela_onboarded", "1"); location.reload(); return null;`);
  await kit.find(".home .home-hero__art", { timeoutMs: 30000 });
  const shown = performance.now();
  await focus();
  // At rest means after the page's opening motion: how long that runs is part of the figure.
  const still = await kit.until("the page's animations to end", async () => (await driver.value(RUNNING)) === 0 || null, 60000).then(
    () => `ended after ${((performance.now() - shown) / 1000).toFixed(1)} s`, () => "still running after 60 s");
  console.log(`Home's animations: ${still}`);

  if (!editorOnly) {
    await sleep(SETTLE_MS);
    report("Home", await measure(pid));

    // Home with the window unmapped: what a hidden or minimised window costs.
    xdotool("windowunmap", "--sync", window);
    await sleep(SETTLE_MS);
    report("Home, window hidden", await measure(pid));
    xdotool("windowmap", "--sync", window);
  }

  // The editor on a short clip, paused, its picture shown.
  const clip = path.join(root, "clip.mp4");
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-f", "lavfi", "-i", "sine=frequency=440:duration=10",
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip]);
  const words = timedWords(["nothing", "moves", "while", "the", "editor", "rests", "here", "today"], { from: 0.2, length: 0.5, gap: 0.2 });
  if (!gstWarm) {
    const t = performance.now();
    await driver.value(`const v = document.createElement("video"); v.muted = true; v.src = args[0];
      await new Promise((done) => { v.onloadeddata = v.onerror = done; setTimeout(done, 120000); });
      v.removeAttribute("src"); v.load(); return null;`, await driver.value(`return window.morvelaBridge.convertFileSrc(args[0]);`, clip));
    console.log(`GStreamer's plugin list made first (once for this machine): ${((performance.now() - t) / 1000).toFixed(1)} s`);
  }
  await sleep(SETTLE_MS);
  const watch = sampler(pid);
  await openStoredProject(driver, kit, { id: "idle-bench", file: clip, words, timeoutMs: 60000 });
  watch.mark("editor");
  await kit.until("the paused picture", () => driver.value(`const v = document.querySelector(".editor video"); return !!v && v.readyState >= 2 && v.paused;`), 60000);
  const picture = watch.mark("picture");
  await focus();
  await sleep(Math.max(SETTLE_MS, WATCH_MS - (watch.now() - picture)));
  const o = opening(watch.stop(), picture);
  const s = (ms) => (ms / 1000).toFixed(2);
  console.log(`Editor opening: editor shown ${s(o.marks.editor)} s, paused picture ${s(o.marks.picture)} s after the open call; ` +
    `settled ${s(o.settled - picture)} s after the picture (no sample over ${BUSY * 100} % of a core after that, watched ${WATCH_MS / 1000} s)`);
  console.log(`  processor-seconds from the open call until settled: web process ${o.spent.web.toFixed(2)}, app ${o.spent.app.toFixed(2)}, ` +
    `together ${(o.spent.web + o.spent.app).toFixed(2)}; goal: settled within 1 s, under 2 processor-seconds: ` +
    `${o.settled - picture <= 1000 && o.spent.web + o.spent.app < 2 ? "met" : "not met"}` +
    ` (besides, the app's ffmpeg and ffprobe runs that ended: ${o.spent.tools.toFixed(2)})`);
  console.log(`  percent of a core per half second from the open call:`);
  for (const [g, xs] of Object.entries(o.series)) if (xs.some((x) => x > 0)) console.log(`    ${g.padEnd(11)} ${xs.join(" ")}`);
  console.log(`  web process threads over the watch, processor-seconds: ` +
    o.byThread.filter(([, t]) => t > 0).slice(0, 8).map(([n, t]) => `${n} ${(t / TICK).toFixed(2)}`).join(", "));
  report("Editor, paused", await measure(pid));

} finally {
  await stop();
}
console.log(`load average at the end: ${load()}`);
