// The projects page with a large library, and a page under a stream of
// download-progress events, in the real window:
//
//   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/pages.mjs build/morvela
//
// 1. Time from the click on "Projects" to the last card drawn, with 20 and
//    with 1,000 seeded projects in one run (goal: at most 3× the 20-project time),
//    scrolled to the end as soon as the grid shows.
// 2. The longest main-thread stall (the largest gap between animation frames)
//    on the settings page while a model download sends about 20,000 progress
//    events, against the same page idle for as long.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { Driver, freePort, waitFor } from "../ui/e2e/driver.mjs";
import { startPagesHarness } from "../ui/e2e/pagesHarness.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const root = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-bench-pages-"));
const env = { ...process.env, HOME: path.join(root, "home"), XDG_DATA_HOME: path.join(root, "data"), XDG_CACHE_HOME: path.join(root, "cache"), TMPDIR: path.join(root, "tmp") };
for (const d of [env.HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.TMPDIR]) fs.mkdirSync(d, { recursive: true });

// The generated model is about 15 MB: 768-byte pieces give about 20,000 events.
const harness = await startPagesHarness({ root, app, env, piece: 768, totalMs: 0 });
const port = await freePort();
const driverProc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
const driver = new Driver(`http://127.0.0.1:${port}`, app);
const ready = () => driver.value(`return !window.__leaving && document.readyState === "complete" && !!document.querySelector(".sidebar");`);

async function seed(from, to) {
  await driver.value(`
    const [from, to] = args;
    const b = window.morvelaBridge;
    const now = Date.now();
    const writes = [];
    for (let i = from; i < to; i++) {
      const id = "p-bench-" + i;
      const at = new Date(now - i * 60e3).toISOString();
      const meta = { version: 1, id, name: "Bench project " + i, createdAt: at, updatedAt: at, videoPath: "/nowhere/clip" + i + ".mp4",
        videoFilename: "clip" + i + ".mp4", durationSeconds: 60 + i, width: 1080, height: 1920, wordCount: i * 7, language: "en",
        hasTranslation: false, exportedAt: null };
      writes.push(b.invoke("write_project", { id, meta, data: { version: 1, id, videoPath: meta.videoPath, words: [] } }));
      if (writes.length >= 50) await Promise.all(writes.splice(0));
    }
    await Promise.all(writes);`, from, to);
}

// From the click to the frame after the last card is in the document, with
// the page scrolled to its end as soon as the grid shows (the grid draws only
// the rows near the view). Also gives how many cards the page then holds.
async function timeToLastCard(count) {
  await driver.value(`document.querySelector('.sidebar__entry[data-route="overview"]').click(); return null;`);
  await new Promise((r) => setTimeout(r, 500));
  return driver.value(`
    const [count] = args;
    const last = '.pcard[data-project-id="p-bench-' + (count - 1) + '"]';
    const t0 = performance.now();
    document.querySelector('.sidebar__entry[data-route="dashboard"]').click();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(() => r()));
      const body = document.querySelector(".projects__body");
      if (body && document.querySelector(".pcard")) body.scrollTop = body.scrollHeight;
      if (document.querySelector(last)) break;
      if (performance.now() - t0 > 60000) throw "the last card never showed";
    }
    return { ms: performance.now() - t0, cards: document.querySelectorAll(".pcard").length };`, count);
}

// The largest gap between animation frames over `ms`, while `during` runs in the page.
const longestGap = (ms, during) =>
  driver.value(`
    const [ms, during] = args;
    let last = performance.now(), worst = 0, frames = 0;
    const end = last + ms;
    if (during) new Function(during)();
    while (performance.now() < end) {
      await new Promise((r) => requestAnimationFrame(() => r()));
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      frames++;
    }
    return { worst, frames };`, ms, during ?? null);

try {
  await waitFor("WebKitWebDriver", () => driver.call("GET", "/status", undefined, 2000), 15000);
  await driver.start();
  await waitFor("the interface", () => driver.value(`return document.readyState === "complete" && !!window.morvelaBridge;`), 20000);
  await driver.value(`localStorage.setItem("morvela_onboarded", "1"); window.__leaving = true; location.reload(); return null;`);
  await waitFor("the shell", ready, 20000);

  await seed(0, 20);
  await timeToLastCard(20); // warm-up
  const small = [];
  for (let i = 0; i < 3; i++) small.push(await timeToLastCard(20));
  await seed(20, 1000);
  await timeToLastCard(1000);
  const large = [];
  for (let i = 0; i < 3; i++) large.push(await timeToLastCard(1000));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const a = median(small.map((r) => r.ms));
  const b = median(large.map((r) => r.ms));
  console.log(`projects page, time to the last card: 20 projects ${a.toFixed(0)} ms, 1000 projects ${b.toFixed(0)} ms, ratio ${(b / a).toFixed(2)} (goal ≤ 3); ` +
    `runs ${small.map((r) => r.ms.toFixed(0)).join("/")} and ${large.map((r) => r.ms.toFixed(0)).join("/")} ms; cards in the page ${small[0].cards} and ${large[0].cards}`);

  await driver.value(`document.querySelector('.sidebar__entry[data-route="settings"]').click(); return null;`);
  await waitFor("the model list", () => driver.value(`return !!document.querySelector('.model-row__text[data-model="small"]');`), 20000);
  const idle = await longestGap(4000);
  let events = 0;
  const started = Date.now();
  const busy = await longestGap(4000, `
    window.__events = 0;
    window.morvelaBridge.listen("model-download-progress", () => window.__events++);
    [...document.querySelectorAll(".model-row")].find((r) => r.querySelector('[data-model="small"]')).querySelector("button").click();`);
  await waitFor("the download's end", () => driver.value(`return !document.querySelector(".model-row .bar");`), 120000);
  events = await driver.value(`return window.__events;`);
  console.log(`settings page, longest frame gap: idle ${idle.worst.toFixed(0)} ms (${idle.frames} frames), ` +
    `during ${events} progress events ${busy.worst.toFixed(0)} ms (${busy.frames} frames; download took ${((Date.now() - started) / 1000).toFixed(1)} s)`);
} finally {
  await driver.stop();
  driverProc.kill("SIGKILL");
  await harness.close();
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
