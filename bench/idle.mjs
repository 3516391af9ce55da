// The application at rest: processor time of the app and of each WebKit
// process it started, over a span with nothing happening, read from /proc.
// The window is mapped and given the input focus (xdotool's windowfocus, an
// XSetInputFocus: Xvfb runs no window manager), once with Home shown and once
// with the window unmapped, and once with the editor open on a paused clip.
//   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/idle.mjs build/morvela [SECONDS]   # default 30
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeKit } from "../ui/e2e/kit.mjs";
import { ffmpeg, openStoredProject, timedWords } from "../ui/e2e/editorProject.mjs";
import { startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const seconds = Number(process.argv[3] ?? 30);
const SETTLE_MS = 5000;
const TICK = 100;  // clock ticks per second of /proc's utime and stime (USER_HZ)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const RUNNING = `return document.getAnimations().filter((a) => a.playState === "running").length;`;
const load = () => fs.readFileSync("/proc/loadavg", "utf8").trim();

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");  // from field 3 (state) on
    return { comm: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")), ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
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

function xdotool(...args) {
  const r = spawnSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}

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
  await sleep(SETTLE_MS);
  report("Home", await measure(pid));

  // Home with the window unmapped: what a hidden or minimised window costs.
  xdotool("windowunmap", "--sync", window);
  await sleep(SETTLE_MS);
  report("Home, window hidden", await measure(pid));
  xdotool("windowmap", "--sync", window);

  // The editor on a short clip, paused, its picture shown.
  const clip = path.join(root, "clip.mp4");
  ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-f", "lavfi", "-i", "sine=frequency=440:duration=10",
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip]);
  const words = timedWords(["nothing", "moves", "while", "the", "editor", "rests", "here", "today"], { from: 0.2, length: 0.5, gap: 0.2 });
  await openStoredProject(driver, kit, { id: "idle-bench", file: clip, words, timeoutMs: 60000 });
  await kit.until("the paused picture", () => driver.value(`const v = document.querySelector(".editor video"); return !!v && v.readyState >= 2 && v.paused;`), 60000);
  await focus();
  await sleep(SETTLE_MS);
  report("Editor, paused", await measure(pid));

} finally {
  await stop();
}
console.log(`load average at the end: ${load()}`);
