// The caption fonts loading after a start, with the editor open on a stored
// project and the template gallery showing: the longest stretch the page's
// main thread was held while they loaded, how many went over 50 ms, which of
// those followed a face joining the document, when the last face was in, and
// the web process's processor time meanwhile; then the same page left alone
// for as long (what the machine's load alone makes).
//   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/fonts.mjs build/morvela [RUNS] [OTHER_APP]
// With OTHER_APP the runs alternate between the two builds and print both.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeKit } from "../ui/e2e/kit.mjs";
import { ffmpeg, openStoredProject, timedWords } from "../ui/e2e/editorProject.mjs";
import { median, startApp } from "./webview.mjs";

const apps = [process.argv[2] ?? "build/morvela", process.argv[4]].filter(Boolean).map((a) => path.resolve(a));
const runs = Number(process.argv[3] ?? 3);
const TICK = 100; // clock ticks per second of /proc's utime and stime
const LONG = 50;
const load = () => fs.readFileSync("/proc/loadavg", "utf8").trim().split(" ").slice(0, 3).join(" ");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { comm: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")), ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

/** The web processes of the application started for HOME `root`. */
function webProcesses(app, root) {
  const pids = fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map(Number);
  const top = pids.find((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === app &&
        fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${root}`);
    } catch {
      return false;
    }
  });
  if (!top) throw new Error("the application's process was not found");
  const all = pids.map((p) => [p, stat(p)]).filter(([, s]) => s);
  const below = new Set([top]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, s] of all) if (!below.has(pid) && below.has(s.ppid)) (below.add(pid), (grew = true));
  }
  return [...below].filter((pid) => stat(pid)?.comm === "WebKitWebProces");
}
const webTicks = (pids) => pids.reduce((sum, pid) => sum + (stat(pid)?.ticks ?? 0), 0);

// In the page: a timer that beats as often as the page lets it; each gap over
// 16 ms is kept with its start. Each face that joins the document font set is
// noted, with the frame that follows it: from its animation-frame callbacks to
// the next task, which is that frame's style, layout and paint.
const MONITOR = `
  const m = (window.__fontBench = { gaps: [], adds: [], frames: [], beats: 0, longtasks: [], since: performance.now() });
  let last = performance.now();
  const beat = () => {
    const now = performance.now();
    if (now - last > 16) m.gaps.push([last, now - last]);
    last = now;
    m.beats++;
    setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  // Faces whose load failed never join the set: counted so the wait can end.
  m.failed = 0;
  const load = FontFace.prototype.load;
  m.loading = new Map();
  FontFace.prototype.load = function () {
    m.loading.set(this.family, performance.now());
    const p = load.call(this);
    p.then(() => m.loading.delete(this.family), () => (m.loading.delete(this.family), m.failed++));
    return p;
  };
  // On the prototype: WebKitGTK may collect document.fonts's script wrapper and make a
  // new one, which drops a property set on the old one, and the faces added after that
  // went uncounted (the run then waited out its limit for faces already in).
  const add = FontFaceSet.prototype.add;
  FontFaceSet.prototype.add = function (face) {
    if (this !== document.fonts) return add.call(this, face);
    const t0 = performance.now();
    const r = add.call(this, face);
    const at = performance.now();
    m.adds.push({ at: t0, sync: at - t0, family: face && face.family });
    requestAnimationFrame(() => {
      const f = performance.now();
      setTimeout(() => m.frames.push({ at: t0, frame: performance.now() - f }), 0);
    });
    return r;
  };
  m.longtaskSupported = typeof PerformanceObserver !== "undefined" &&
    (PerformanceObserver.supportedEntryTypes || []).includes("longtask");
  if (m.longtaskSupported)
    new PerformanceObserver((list) => { for (const e of list.getEntries()) m.longtasks.push([e.startTime, e.duration]); })
      .observe({ type: "longtask", buffered: true });
  return m.longtaskSupported;`;

const SUMMARY = `
  const m = window.__fontBench;
  const [from, to] = args;
  const gaps = m.gaps.filter(([s, d]) => s + d > from && s < to);
  const near = (s, d) => m.adds.some((a) => s <= a.at + 30 && s + d >= a.at);
  const fontGaps = gaps.filter(([s, d]) => near(s, d));
  const long = (list) => list.filter(([, d]) => d > ${LONG});
  const max = (list) => list.reduce((x, [, d]) => Math.max(x, d), 0);
  return {
    longest: max(gaps), over: long(gaps).length,
    fontLongest: max(fontGaps), fontOver: long(fontGaps).length,
    frames: m.frames.map((f) => f.frame), adds: m.adds.length,
    groups: m.adds.filter((a, i) => i === 0 || a.at - m.adds[i - 1].at > 5).length,
    firstFace: m.adds.length ? m.adds[0].at - from : null,
    longtasks: m.longtasks.filter(([s]) => s > from && s < to).map(([, d]) => d),
  };`;

async function oneRun(app, clip) {
  const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell;`);
  const kit = makeKit(driver);
  try {
    await driver.value(`localStorage.setItem("morvela_onboarded", "1"); location.reload(); return null;`);
    await kit.find(".home .home-hero__art", { timeoutMs: 60000 });
    await kit.until("the reloaded page's bridge", () => driver.value(`return !!window.morvelaBridge && !!window.morvelaShell;`), 60000);
    const fontCount = await driver.value(`return (await window.morvelaBridge.invoke("get_fonts", {})).length;`);
    const longtask = await driver.value(MONITOR);
    const web = webProcesses(app, root);
    const words = timedWords(["every", "face", "arrives", "while", "the", "editor", "is", "open"], { from: 0.2, length: 0.5, gap: 0.2 });
    const opened = await driver.value(`return performance.now();`);
    const ticks0 = webTicks(web);
    const wall0 = performance.now();
    await openStoredProject(driver, kit, { id: "fonts-bench", file: clip, words, timeoutMs: 120000 });
    await kit.find(".rpanel .tcard", { timeoutMs: 60000 });
    const shown = await driver.value(`return performance.now();`);
    const ticksShown = webTicks(web);
    const wallShown = performance.now();
    await kit.until("every caption face", () => driver.value(`const m = window.__fontBench; return m.adds.length + m.failed >= args[0];`, fontCount), 300000)
      .catch(async (e) => {
        const m = await driver.value(`const m = window.__fontBench; const now = performance.now();
          return { adds: m.adds.length, failed: m.failed, loading: [...m.loading].map(([f, t]) => f + " for " + ((now - t) / 1000).toFixed(0) + " s") };`);
        throw new Error(`${e.message}: ${m.adds} of ${fontCount} added, ${m.failed} failed, still loading: ${m.loading.join(", ") || "none"}`);
      });
    const ticks1 = webTicks(web);
    const wall1 = performance.now();
    const lastFace = await driver.value(`return window.__fontBench.adds.at(-1).at;`);
    await sleep(1000); // the frame after the last face
    const loading = await driver.value(SUMMARY, opened, lastFace + 1000);
    const span = Math.min(Math.max(lastFace - opened, 3000), 20000);
    // The same page, left alone for as long.
    const idleFrom = await driver.value(`return performance.now();`);
    const ticks2 = webTicks(web);
    const wall2 = performance.now();
    await sleep(span);
    const ticks3 = webTicks(web);
    const wall3 = performance.now();
    const idle = await driver.value(SUMMARY, idleFrom, idleFrom + span);
    return {
      fontCount, longtask,
      editorShown: shown - opened, fontsDone: lastFace - opened,
      loading, idle,
      cpuLoading: (ticks1 - ticks0) / TICK, wallLoading: (wall1 - wall0) / 1000,
      cpuAfterShown: (ticks1 - ticksShown) / TICK, wallAfterShown: (wall1 - wallShown) / 1000,
      cpuIdle: (ticks3 - ticks2) / TICK, wallIdle: (wall3 - wall2) / 1000,
    };
  } finally {
    await stop();
  }
}

const clipDir = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-fonts-bench-"));
const clip = path.join(clipDir, "clip.mp4");
ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-f", "lavfi", "-i", "sine=frequency=440:duration=10",
  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip]);
console.log(`load average at the start: ${load()} (${os.cpus().length} processors)`);
const results = new Map(apps.map((a) => [a, []]));
try {
  for (let i = 0; i < runs; i++) {
    for (const app of i % 2 ? [...apps].reverse() : apps) {
      let r;
      try {
        r = await oneRun(app, clip);
      } catch (e) {
        console.log(`${path.basename(app)} run ${i + 1} failed: ${e.message}; load ${load()}`);
        continue;
      }
      results.get(app).push(r);
      const f = r.loading;
      console.log(`${path.basename(app)} run ${i + 1}: ${f.adds} faces in ${f.groups} groups${f.failed ? ` (${f.failed} failed to load)` : ""}, ` +
        `the first at ${(f.firstFace / 1000).toFixed(1)} s, the last ${(r.fontsDone / 1000).toFixed(1)} s after the project opened ` +
        `(editor shown at ${(r.editorShown / 1000).toFixed(1)} s); longest task ${f.longest.toFixed(0)} ms, ${f.over} over ${LONG} ms; ` +
        `beside a face joining: longest ${f.fontLongest.toFixed(0)} ms, ${f.fontOver} over ${LONG} ms; ` +
        `frame after a face: median ${median(f.frames).toFixed(0)} ms, longest ${Math.max(...f.frames).toFixed(0)} ms; ` +
        `web process ${r.cpuLoading.toFixed(1)} processor-s in ${r.wallLoading.toFixed(1)} s ` +
        `(${r.cpuAfterShown.toFixed(1)} in the ${r.wallAfterShown.toFixed(1)} s after the cards showed); ` +
        `idle as long: longest ${r.idle.longest.toFixed(0)} ms, ${r.idle.over} over ${LONG} ms, web process ${r.cpuIdle.toFixed(1)} processor-s in ${r.wallIdle.toFixed(1)} s; ` +
        `load ${load()}` + (r.longtask ? `; long tasks reported by the page: ${r.loading.longtasks.length}` : ""));
    }
  }
  for (const [app, list] of results) {
    if (list.length === 0) continue;
    const med = (fn) => median(list.map(fn));
    console.log(`${path.basename(app)} (${app}), medians of ${list.length}:`);
    console.log(`  fonts done ${(med((r) => r.fontsDone) / 1000).toFixed(1)} s after the project opened; ` +
      `longest task ${med((r) => r.loading.longest).toFixed(0)} ms (${med((r) => r.loading.over)} over ${LONG} ms), ` +
      `beside a face ${med((r) => r.loading.fontLongest).toFixed(0)} ms (${med((r) => r.loading.fontOver)} over ${LONG} ms); ` +
      `idle page as long: ${med((r) => r.idle.longest).toFixed(0)} ms (${med((r) => r.idle.over)} over ${LONG} ms)`);
    console.log(`  web process: ${med((r) => r.cpuLoading).toFixed(1)} processor-s while the fonts load ` +
      `(${med((r) => (r.cpuLoading / r.wallLoading) * 100).toFixed(0)} % of a core; after the cards showed ` +
      `${med((r) => r.cpuAfterShown).toFixed(1)} processor-s, ${med((r) => (r.cpuAfterShown / r.wallAfterShown) * 100).toFixed(0)} %), ` +
      `idle ${med((r) => (r.cpuIdle / r.wallIdle) * 100).toFixed(0)} %`);
    console.log(`  goal, no task over ${LONG} ms beside a face: ${list.every((r) => r.loading.fontOver === 0) ? "met" : "not met"}`);
  }
} finally {
  fs.rmSync(clipDir, { recursive: true, force: true });
}
console.log(`load average at the end: ${load()}`);
