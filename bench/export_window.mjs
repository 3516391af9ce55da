// Export through the real window against the backend alone: a generated
// 1080p30 clip with an animated caption (word-pop entry, moving highlight),
// exported as MP4 by the app's own exporter (worker rendering, batches over
// the bridge), and the same export fed batches rendered beforehand into the
// page's memory through the same commands. Alternated, medians of RUNS; each
// export in a freshly started application, so what one run keeps in memory
// never counts in the next. Also samples the resident memory of the
// application and its web process above that start's idle.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/export_window.mjs build/morvela [SECONDS=60] [RUNS=3]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, freePort, waitFor } from "../ui/e2e/driver.mjs";
import { residentKib } from "../ui/e2e/processes.mjs";

const [app = "build/morvela", secondsArg = "60", runsArg = "3"] = process.argv.slice(2);
const APP = path.resolve(app);
const SECONDS = Number(secondsArg);
const RUNS = Number(runsArg);

const root = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-bench-export-"));
const env = { ...process.env, HOME: root, XDG_DATA_HOME: path.join(root, "data"), XDG_CACHE_HOME: path.join(root, "cache"), TMPDIR: root };
for (const d of ["data", "cache"]) fs.mkdirSync(path.join(root, d));
const clip = path.join(root, "clip.mp4");
const gen = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
  "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${SECONDS}`,
  "-f", "lavfi", "-i", `sine=frequency=330:duration=${SECONDS}`,
  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip]);
if (gen.status !== 0) throw new Error(String(gen.stderr));

const TEXT = "every single moment counts so keep going and never stop moving forward today".split(" ");
const words = Array.from({ length: Math.floor(SECONDS / 0.4) }, (_, i) => ({ text: TEXT[i % TEXT.length], start: i * 0.4, end: i * 0.4 + 0.36, confidence: 1 }));
const style = { font_name: "Anton", font_size: 80, outline_size: 5, position: "bottom", words_per_caption: 4,
  caption_animation: "pop_in", highlight_current_word: true, highlight_style: "sliding_highlight" };

/** This run's processes by role (the application, its web processes, the encoder), found by this run's own HOME. */
function ownProcesses() {
  const found = [];
  for (const p of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const environ = fs.readFileSync(`/proc/${p}/environ`, "utf8");
      if (!environ.includes(`HOME=${root}\0`)) continue;
      const exe = fs.readlinkSync(`/proc/${p}/exe`);
      const role = exe === APP ? "app" : exe.endsWith("/WebKitWebProcess") ? "web" : path.basename(exe) === "ffmpeg" ? "ffmpeg" : null;
      if (role) found.push({ pid: Number(p), role });
    } catch {}
  }
  return found;
}
function appPids() {
  const all = ownProcesses();
  return { app: all.filter((p) => p.role === "app").map((p) => p.pid), web: all.filter((p) => p.role === "web").map((p) => p.pid) };
}
const TICK = 100; // clock ticks a second on Linux
/** CPU seconds used so far by a process, user and system. */
function cpuOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(f[11]) + Number(f[12])) / TICK;
  } catch {
    return null;
  }
}
/**
 * Runs an async page script with no limit on how long it takes: started in the
 * page and polled, since one WebDriver answer may not take longer than the
 * HTTP client waits for its headers (300 s), which a 3-minute export on a
 * loaded machine does.
 */
async function longValue(driver, body, ...args) {
  await driver.value(
    `window.__longValue = null;
     (async (...args) => { ${body} })(...args).then((ok) => { window.__longValue = { ok }; }, (e) => { window.__longValue = { error: String(e && e.message || e) }; });
     return null;`,
    ...args,
  );
  for (;;) {
    await new Promise((r) => setTimeout(r, 1000));
    const r = await driver.value(`return window.__longValue;`);
    if (r === null) continue;
    if ("error" in r) throw new Error(r.error);
    return r.ok;
  }
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const WINDOW = `const [clip, style, words, out] = args;
  const X = window.morvelaExport, B = window.morvelaBridge;
  const info = await B.invoke("get_video_info", { path: clip });
  const full = { ...(X.defaultCaptionStyle()), ...style };
  const t0 = performance.now();
  await new X.VideoExporter(X.exporterDeps).export({ videoInfo: info, words, style: full, outputPath: out, onProgress: () => {} });
  return { seconds: (performance.now() - t0) / 1000 };`;

// The batches rendered by the same worker into memory first (timed on their own), then sent.
const ALONE = `const [clip, style, words, out] = args;
  const X = window.morvelaExport, B = window.morvelaBridge;
  const info = await B.invoke("get_video_info", { path: clip });
  const full = { ...(X.defaultCaptionStyle()), ...style };
  const frames = Math.ceil(info.duration * info.fps);
  const job = { words, style: full, stageWidth: info.width, stageHeight: info.height, width: info.width, height: info.height, scale: 1, fps: info.fps, frames };
  const r0 = performance.now();
  const source = await X.exporterDeps.openSource(job);
  const batches = [];
  for (let upTo = 60; ; ) { const b = await source.batch(upTo); batches.push(b); if (b.to >= frames) break; upTo = b.to + 60; }
  source.close();
  const rendering = (performance.now() - r0) / 1000;
  const t0 = performance.now();
  const id = await B.invoke("export_stream_start", { videoPath: clip, outputPath: out, fps: info.fps, band: source.band, format: "mp4" });
  for (const b of batches) await B.invoke("export_stream_frames", b.bytes, { headers: b.deflated ? { "x-job": id, "x-enc": "deflate" } : { "x-job": id } });
  await B.invoke("export_stream_finish", { job: id });
  return { seconds: (performance.now() - t0) / 1000, rendering, batches: batches.length };`;

/** One export in a freshly started application, its resident memory sampled above the new idle. */
async function runOnce(driver, script, out) {
  await driver.start();
  try {
    await driver.call("POST", driver.s("/timeouts"), { script: 1800000 });
    await waitFor("page", () => driver.value(`return !!window.morvelaExport && !!document.querySelector(".sidebar");`), 120000);
    // A still screen: the home page's moving artwork alone keeps a core busy under Xvfb.
    await driver.value(`document.querySelector('.sidebar__entry[data-route="dashboard"]').click(); return null;`);
    // The start-up work settles before idle is taken.
    await new Promise((r) => setTimeout(r, 3000));
    const pids = appPids();
    const idle = { app: residentKib(pids.app), web: residentKib(pids.web) };
    const cpuStart = new Map(ownProcesses().map((p) => [p.pid, cpuOf(p.pid) ?? 0]));
    const cpuLast = new Map();
    const sampleCpu = () => {
      for (const p of ownProcesses()) {
        const c = cpuOf(p.pid);
        if (c !== null) cpuLast.set(p.pid, { role: p.role, used: c - (cpuStart.get(p.pid) ?? 0) });
      }
    };
    let sampling = true;
    const trace = [];
    const sampler = (async () => {
      while (sampling) {
        trace.push({ app: residentKib(pids.app) - idle.app, web: residentKib(pids.web) - idle.web });
        sampleCpu();
        await new Promise((r) => setTimeout(r, 200));
      }
    })();
    const load = os.loadavg()[0];
    const r = await longValue(driver, script, clip, style, words, out);
    sampling = false;
    await sampler;
    sampleCpu();
    const cpu = { app: 0, web: 0, ffmpeg: 0 };
    for (const { role, used } of cpuLast.values()) cpu[role] += used;
    return { ...r, trace, load, cpu };
  } finally {
    await driver.stop();
  }
}

const mib = (kib) => (kib / 1024).toFixed(0);
function memoryOf(trace) {
  const total = trace.map((t) => t.app + t.web);
  const at = total.indexOf(Math.max(...total));
  const thirdOf = (xs, k) => median(xs.slice(Math.floor((xs.length * k) / 3), Math.floor((xs.length * (k + 1)) / 3)));
  const third = (k) => thirdOf(total, k);
  // Each process's median per third of the export, to tell which one grows.
  const thirds = (role) => [0, 1, 2].map((k) => thirdOf(trace.map((t) => t[role]), k));
  return { peak: total[at], app: trace[at].app, web: trace[at].web, growth: third(2) - third(0), thirds: { app: thirds("app"), web: thirds("web") } };
}

async function main() {
  const port = await freePort();
  const driverProc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const driver = new Driver(`http://127.0.0.1:${port}`, APP);
  try {
    await waitFor("driver", () => driver.call("GET", "/status", undefined, 2000), 15000);
    const window_ = [];
    const alone = [];
    const memory = [];
    for (let i = 0; i < RUNS; i++) {
      // Alternated: the window first on even runs, the backend alone first on odd ones.
      const order = i % 2 === 0 ? ["window", "alone"] : ["alone", "window"];
      for (const mode of order) {
        const r = await runOnce(driver, mode === "window" ? WINDOW : ALONE, path.join(root, `${mode}${i}.mp4`));
        const m = memoryOf(r.trace);
        if (mode === "window") {
          window_.push(r.seconds);
          memory.push(m);
        } else alone.push(r.seconds);
        const extra = mode === "alone" ? `, rendering beforehand ${r.rendering.toFixed(2)} s in ${r.batches} batches` : "";
        console.log(`run ${i + 1} ${mode === "window" ? "window       " : "backend alone"}: ${r.seconds.toFixed(2)} s${extra}; load ${r.load.toFixed(1)}; ` +
          `memory peak ${mib(m.peak)} MiB (app ${mib(m.app)}, web ${mib(m.web)}), growth ${mib(m.growth)} MiB, ` +
          `per third app ${m.thirds.app.map(mib).join("/")}, web ${m.thirds.web.map(mib).join("/")} MiB; ` +
          `CPU s app ${r.cpu.app.toFixed(1)}, web ${r.cpu.web.toFixed(1)}, ffmpeg ${r.cpu.ffmpeg.toFixed(1)}`);
      }
    }
    console.log(`median: window ${median(window_).toFixed(2)} s, backend alone ${median(alone).toFixed(2)} s, ratio ${(median(window_) / median(alone)).toFixed(3)} (goal ≤ 1.15)`);
    const peaks = memory.map((m) => m.peak);
    console.log(`window export memory above idle (app + web process): peak ${mib(Math.max(...peaks))} MiB, median of peaks ${mib(median(peaks))} MiB (goal < 256), ` +
      `last third minus first third ${(median(memory.map((m) => m.growth)) / 1024).toFixed(1)} MiB`);
  } finally {
    await driver.stop().catch(() => {});
    driverProc.kill("SIGKILL");
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
