// Start-up to the first painted frame of the window, measured from outside:
// a private Xvfb display is filmed with ffmpeg's x11grab (downscaled to grey
// thumbnails, streamed through a pipe) while the application starts on it.
// Reports, per run, when the window first shows anything and when the page's
// content is on screen (the frame matches the settled final frame). Each run
// also starts the same shell on a blank page (the shell's own "not found"
// answer for an address outside the interface, loaded in place of the start
// page by the real-window tests' page probe), alternated with the real start,
// so both see the same load; the ratio of the medians is the figure.
// BENCH_WARM=1 measures a returning user's start instead: each of the two
// keeps one HOME across its runs, filled by a first start that is not
// counted, so the shader, font and web caches are warm as on a second start.
//   node bench/startup.mjs build/morvela [runs]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 5);
const W = 96, H = 60, FRAME = W * H;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function diff(a, b) {
  let d = 0;
  for (let i = 0; i < FRAME; i++) d += Math.abs(a[i] - b[i]);
  return d / FRAME;
}

const probe = path.join(path.dirname(app), "libmorvela-page-probe.so");
const forever = path.join(os.tmpdir(), `morvela-bench-forever-${process.pid}.js`);
fs.writeFileSync(forever, "await new Promise(() => {});\n");

const warm = process.env.BENCH_WARM === "1";
const warmRoots = new Map();  // blankPage → the HOME kept across runs

async function once(display, blankPage) {
  let root = warm ? warmRoots.get(blankPage) : undefined;
  const fresh = root === undefined;
  if (fresh) root = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-bench-"));
  if (warm && fresh) {
    warmRoots.set(blankPage, root);
    await once(display, blankPage);  // the first start fills the caches; not counted
  }
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_DATA_HOME: `${root}/d`, XDG_CACHE_HOME: `${root}/c`, TMPDIR: root };
  if (blankPage) Object.assign(env, { LD_PRELOAD: probe, MORVELA_PROBE_URL: "morvela://app/blank-page", MORVELA_PROBE_SCRIPT: forever });
  const grab = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate", "100", "-video_size", "1920x1200",
    "-i", display, "-vf", `scale=${W}:${H}`, "-pix_fmt", "gray", "-fps_mode", "passthrough", "-f", "rawvideo", "pipe:1"], { env, stdio: ["ignore", "pipe", "inherit"] });
  const frames = [];  // [ms since launch, bytes]
  let buf = Buffer.alloc(0);
  let t0 = null;
  grab.stdout.on("data", (chunk) => {
    buf = Buffer.concat([buf, chunk]);
    while (buf.length >= FRAME) {
      const now = performance.now();
      if (t0 !== null) frames.push([now - t0, buf.subarray(0, FRAME)]);
      buf = buf.subarray(FRAME);
    }
  });
  await sleep(1000);  // the grabber is running and the screen is empty
  t0 = performance.now();
  const child = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let errText = "";
  child.stderr.on("data", (d) => (errText += d));
  let exited = null;
  child.on("exit", (code) => (exited = code));
  await sleep(Number(process.env.BENCH_CAPTURE_MS ?? 10000));
  child.kill("SIGKILL");
  grab.kill("SIGKILL");
  await new Promise((r) => (exited !== null ? r() : child.on("exit", r)));
  if (exited !== null) console.log(`the application ended early (${exited}): ${errText}`);
  await sleep(300);
  if (!warm) removeRoot(root);
  const blank = frames[0][1];
  const final = frames[frames.length - 1][1];
  if (process.env.BENCH_DEBUG) console.log(`frames ${frames.length}, final mean ${final.reduce((a, b) => a + b, 0) / FRAME}`);
  const shown = frames.find(([, f]) => diff(f, blank) > 1);
  // Nothing settled on screen within the capture: no figure for this run.
  const content = diff(final, blank) > 1 ? frames.find(([, f]) => diff(f, final) < 0.5) : null;
  return { window: shown ? shown[0] : NaN, content: content ? content[0] : NaN };
}

function removeRoot(root) {
  try {
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  } catch {}
}

const display = `:${200 + (process.pid % 500)}`;
const xvfb = spawn("Xvfb", [display, "-screen", "0", "1920x1200x24", "-noreset", "-nolisten", "tcp"], { stdio: "ignore" });
await sleep(1000);
const results = [], blanks = [];
const load = () => os.loadavg().map((x) => x.toFixed(2)).join(", ");
console.log(`load average at the start: ${load()} (${os.cpus().length} processors)${warm ? "; warm starts (a returning user)" : ""}`);
try {
  for (let i = 0; i < runs; i++) {
    const r = await once(display, false);
    results.push(r);
    console.log(`run ${i + 1}: window shown ${r.window.toFixed(0)} ms, page painted ${r.content.toFixed(0)} ms`);
    const b = await once(display, true);
    blanks.push(b);
    console.log(`       blank page: window shown ${b.window.toFixed(0)} ms, page painted ${b.content.toFixed(0)} ms`);
  }
} finally {
  xvfb.kill("SIGKILL");
  fs.rmSync(forever, { force: true });
  for (const root of warmRoots.values()) removeRoot(root);
}
const median = (xs) => {
  const ok = xs.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  return ok.length ? ok[Math.floor(ok.length / 2)] : NaN;
};
const page = median(results.map((r) => r.content)), blankPage = median(blanks.map((r) => r.content));
console.log(`median: window shown ${median(results.map((r) => r.window)).toFixed(0)} ms, ` +
  `page painted ${page.toFixed(0)} ms (goal <= 1000 on an idle machine; ${runs} runs, frames every 10 ms)`);
console.log(`blank page of the same shell: window shown ${median(blanks.map((r) => r.window)).toFixed(0)} ms, ` +
  `page painted ${blankPage.toFixed(0)} ms; page / blank ${(page / blankPage).toFixed(3)} (goal <= 1.2)`);
console.log(`load average at the end: ${load()}`);
