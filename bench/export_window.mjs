// Export through the real window against the backend alone: a generated
// 1080p30 clip with an animated caption (word-pop entry, moving highlight),
// exported as MP4 by the app's own exporter (worker rendering, batches over
// the bridge), and the same export fed batches rendered beforehand into the
// page's memory through the same commands. Alternated, medians of RUNS.
// Also samples the resident memory of the application and its web process.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/export_window.mjs build/morvela [SECONDS=60] [RUNS=3]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, freePort, waitFor } from "../ui/e2e/driver.mjs";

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

/** Resident KiB of the application and every web process under it. */
function rssOf(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) kib += Number(m[1]);
    } catch {}
  }
  return kib;
}
function appPids() {
  const pids = [];
  for (const p of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const exe = fs.readlinkSync(`/proc/${p}/exe`);
      const environ = fs.readFileSync(`/proc/${p}/environ`, "utf8");
      if ((exe === APP || exe.endsWith("/WebKitWebProcess")) && environ.includes(`HOME=${root}\0`)) pids.push(Number(p));
    } catch {}
  }
  return pids;
}
/** Runs an async page script with no 30 s limit on the answer. */
async function longValue(driver, body, ...args) {
  const script = `const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
    (async (...args) => { ${body} })(...args).then((ok) => done({ ok }), (e) => done({ error: String(e && e.message || e) }));`;
  const r = await driver.call("POST", driver.s("/execute/async"), { script, args }, 1800000);
  if ("error" in r) throw new Error(r.error);
  return r.ok;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const port = await freePort();
  const driverProc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const driver = new Driver(`http://127.0.0.1:${port}`, APP);
  try {
    await waitFor("driver", () => driver.call("GET", "/status", undefined, 2000), 15000);
    await driver.start();
    await driver.call("POST", driver.s("/timeouts"), { script: 1800000 });
    await waitFor("page", () => driver.value(`return !!window.morvelaExport;`), 20000);
    const pids = appPids();
    const idle = rssOf(pids);
    const window_ = [];
    const alone = [];
    const samples = [];
    for (let i = 0; i < RUNS; i++) {
      // Through the window: the app's exporter, rendering in its worker.
      let sampling = true;
      const trace = [];
      const sampler = (async () => {
        while (sampling) {
          trace.push(rssOf(pids));
          await new Promise((r) => setTimeout(r, 200));
        }
      })();
      const w = await longValue(driver,
        `const [clip, style, words, out] = args;
         const X = window.morvelaExport, B = window.morvelaBridge;
         const info = await B.invoke("get_video_info", { path: clip });
         const full = { ...(X.defaultCaptionStyle()), ...style };
         const t0 = performance.now();
         await new X.VideoExporter(X.exporterDeps).export({ videoInfo: info, words, style: full, outputPath: out, onProgress: () => {} });
         return (performance.now() - t0) / 1000;`,
        clip, style, words, path.join(root, `window${i}.mp4`),
      );
      sampling = false;
      await sampler;
      window_.push(w);
      samples.push(trace);
      // The backend alone: the same batches, rendered beforehand into memory.
      const a = await longValue(driver,
        `const [clip, style, words, out] = args;
         const X = window.morvelaExport, B = window.morvelaBridge;
         const info = await B.invoke("get_video_info", { path: clip });
         const full = { ...(X.defaultCaptionStyle()), ...style };
         const frames = Math.ceil(info.duration * info.fps);
         const job = { words, style: full, stageWidth: info.width, stageHeight: info.height, width: info.width, height: info.height, scale: 1, fps: info.fps, frames };
         const source = await X.exporterDeps.openSource(job);
         const batches = [];
         for (let upTo = 60; ; ) { const b = await source.batch(upTo); batches.push(b); if (b.to >= frames) break; upTo = b.to + 60; }
         source.close();
         const t0 = performance.now();
         const id = await B.invoke("export_stream_start", { videoPath: clip, outputPath: out, fps: info.fps, band: source.band, format: "mp4" });
         for (const b of batches) await B.invoke("export_stream_frames", b.bytes, { headers: b.deflated ? { "x-job": id, "x-enc": "deflate" } : { "x-job": id } });
         await B.invoke("export_stream_finish", { job: id });
         return (performance.now() - t0) / 1000;`,
        clip, style, words, path.join(root, `alone${i}.mp4`),
      );
      alone.push(a);
      console.log(`run ${i + 1}: window ${w.toFixed(2)} s, backend alone ${a.toFixed(2)} s`);
    }
    const peak = Math.max(...samples.flat()) - idle;
    const third = (t, k) => median(t.slice(Math.floor((t.length * k) / 3), Math.floor((t.length * (k + 1)) / 3)));
    const growth = median(samples.map((t) => third(t, 2) - third(t, 0)));
    console.log(`median: window ${median(window_).toFixed(2)} s, backend alone ${median(alone).toFixed(2)} s, ratio ${(median(window_) / median(alone)).toFixed(3)} (goal ≤ 1.15)`);
    console.log(`memory above idle (app + web process): peak ${(peak / 1024).toFixed(0)} MiB (goal < 256), last third minus first third ${(growth / 1024).toFixed(1)} MiB`);
  } finally {
    await driver.stop();
    driverProc.kill("SIGKILL");
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
