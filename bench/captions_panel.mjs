// The Captions tab in WebKitGTK: a two-hour transcript (20,000 words) beside
// a two-minute one (330 words) in one run, each a project over a generated
// sound file of its length, measured in turns:
//   - the Captions tab clicked until its rows are drawn (the frame after the
//     first row is in the page);
//   - scrolling the list from end to end and back, one list height a frame,
//     with the frame intervals meanwhile (the short list as many times over
//     as its length goes into the long one's);
//   - a word retyped (Enter) and its Ctrl+Z, each from the key press until the
//     changed chip is drawn;
//   - the web process's resident memory before and after 50 word edits.
// Clicks and keys are real WebDriver input; only the scrolling is the page's
// own (a wheel turn per WebDriver call would measure the round trips).
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24" node bench/captions_panel.mjs build/morvela [RUNS]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { waitFor } from "../ui/e2e/driver.mjs";
import { makeKit } from "../ui/e2e/kit.mjs";
import { markGuideDone } from "../ui/e2e/pagesHarness.mjs";
import { median, settle, startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 5);
const EDITS = 50;
const LONG = 120000;
const PER_WORD = 0.36;
const TEXTS = ["so", "we", "went", "down", "to", "the", "river", "and", "it", "was", "cold"];

const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell?.projects;`);
const k = makeKit(driver);
const shell = (body, ...args) => driver.value(body, ...args);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function soundFile(name, seconds) {
  const file = path.join(root, name);
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=200:sample_rate=16000:duration=${seconds}`,
    "-ac", "1", "-c:a", "aac", "-b:a", "24k", file], { timeout: 300000 });
  if (r.status !== 0) throw new Error(`ffmpeg: ${r.stderr}`);
  return file;
}

/** The web processes' resident memory in KiB (the page's process is a child of the application). */
function webProcessRss() {
  let total = 0;
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, "utf8").includes(`HOME=${root}\0`)) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
    } catch {}
  }
  return total;
}

// Times from the next trusted `type` event (capture phase) until `done()` holds, plus one frame.
const ARM = `
  const [type, test] = args;
  window.__t = null;
  const done = new Function("return (" + test + ")();");
  addEventListener(type, (e) => {
    if (!e.isTrusted) return;
    const t0 = performance.now();
    const poll = () => (done() ? requestAnimationFrame(() => { window.__t = performance.now() - t0; }) : requestAnimationFrame(poll));
    requestAnimationFrame(poll);
  }, { capture: true, once: true });`;
const took = () => k.until("the timing", () => shell(`return window.__t;`), 60000);

// One list height a frame to the end and back (`args[0]` times: the short list
// goes on for as many frames as the long list's one pass, so that their
// longest frames are of samples of one size); the intervals between frames
// (started here, read back by polling: a long list outlasts one WebDriver call).
// Beside each interval, the script's share of the step: from setting the
// scroll position to the end of the task that commits the rows it brings
// (heard at that task's microtask checkpoint, where the layout is then forced).
const SCROLL = `window.__gaps = null; (async () => {
  const list = document.querySelector(".caption-list");
  const gaps = [];
  const script = [];
  const layout = [];
  let set = 0;
  const seen = new MutationObserver(() => {
    if (!set) return;
    const t1 = performance.now();
    void list.offsetHeight;
    script.push(t1 - set);
    layout.push(performance.now() - t1);
    set = 0;
  });
  seen.observe(list, { childList: true, subtree: true, attributes: true, characterData: true });
  let last = performance.now();
  let dir = 1;
  let laps = args[0];
  let firstPass = 0;
  const step = list.clientHeight;
  await new Promise((finish) => {
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      const end = list.scrollHeight - list.clientHeight;
      if (dir > 0 && list.scrollTop >= end - 1) dir = -1;
      else if (dir < 0 && list.scrollTop <= 0) {
        firstPass ||= gaps.length;
        if (--laps <= 0) return finish();
        dir = 1;
      }
      set = performance.now();
      list.scrollTop = Math.max(0, Math.min(end, list.scrollTop + dir * step));
      requestAnimationFrame(frame);
    };
    requestAnimationFrame((now) => { last = now; requestAnimationFrame(frame); });
  });
  seen.disconnect();
  window.__gaps = { gaps, script, layout, firstPass }; })(); return null;`;
async function scrollEnds(laps) {
  await shell(SCROLL, laps);
  // About 6,000 frames for the two hours: over ten minutes on a loaded machine.
  return k.until("the scroll to end and back", () => shell(`return window.__gaps;`), 1800000);
}

async function writeProject(id, name, file, count) {
  const words = Array.from({ length: count }, (_, i) => ({
    text: TEXTS[i % TEXTS.length], start: +(i * PER_WORD).toFixed(3), end: +(i * PER_WORD + 0.3).toFixed(3), confidence: 0.9,
  }));
  await shell(
    `const [id, name, file, words] = args;
     const B = window.morvelaBridge;
     const info = await B.invoke("get_video_info", { path: file });
     const now = new Date().toISOString();
     const meta = { version: 1, id, name, createdAt: now, updatedAt: now, videoPath: file, videoFilename: info.filename,
       durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language: "en",
       hasTranslation: false, exportedAt: null };
     const data = { version: 1, id, videoPath: file, videoInfo: info, words, language: "en", style: { words_per_caption: 3 } };
     await B.invoke("write_project", { id, meta, data });`,
    id, name, file, words,
  );
}

async function open(id) {
  await shell(`await window.morvelaShell.projects.reload(); await window.morvelaShell.openProjectById(args[0]);`, id);
  // Waits are long: on a loaded machine a two-hour project takes many seconds to open.
  await k.find(`.editor[data-project="${id}"]`, { timeoutMs: LONG });
  await waitFor("the editor's handle", () => shell(`return window.morvelaShell.editor?.store.state.doc.id === args[0];`, id), LONG);
  await k.click('.rail__item[data-tab="media"]');
  await k.find(".media-panel", { timeoutMs: LONG });
  // After a start the caption fonts still load, each relaying the page out: the tab's figure is its own only once they have.
  await settle(driver);
}

/** The Captions tab clicked until its rows are drawn; then the card folded so the list fills the panel. */
async function openTab() {
  await shell(ARM, "click", `() => !!document.querySelector(".caption-row")`);
  await k.click('.rail__item[data-tab="text"]');
  const t = await took();
  await k.click('button[aria-label="Collapse caption settings"]');
  await k.find(".caption-row", { timeoutMs: LONG });
  return t;
}

const chip = (w) => `() => (document.querySelector('.word-chip[data-word="${w}"]')?.textContent ?? "")`;

/** Retypes word `w` (timed from Enter) and undoes it with Ctrl+Z (timed from the key press). */
async function editAndUndo(w, text, undo = true) {
  const chipAt = `.word-chip[data-word="${w}"]`;
  await k.doubleClick(chipAt);
  const boxShown = () => shell(`return !!document.querySelector(".caption-row__edit");`);
  if (!(await k.until("the edit box", boxShown, 10000).catch(() => false))) {
    // On a loaded page the double-click can arrive as two clicks: the word menu's item opens the same box.
    await k.click(chipAt, { button: 2 });
    const item = await k.until("the word menu", () =>
      shell(`return [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.startsWith("Edit word")) ?? null;`), LONG);
    await k.click(item);
  }
  await k.find(".caption-row__edit", { timeoutMs: LONG });
  await k.press("Control+a");
  await k.type(".caption-row__edit", text);
  await shell(ARM, "keydown", `() => ${chip(w)}() === ${JSON.stringify(text)}`);
  await k.press("Enter");
  const edit = await took();
  if (!undo) return { edit };
  await shell(`document.activeElement && document.activeElement.blur();`);
  const before = await shell(`return ${chip(w)}();`);
  await shell(ARM, "keydown", `() => ${chip(w)}() !== ${JSON.stringify(before)}`);
  await k.press("Control+z");
  return { edit, undo: await took() };
}

const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

try {
  await markGuideDone(driver, waitFor);
  await driver.call("POST", driver.s("/window/rect"), { width: 1440, height: 900 });
  const projects = [
    { id: "bench-long", name: "Two hours", seconds: 7200, words: 20000 },
    { id: "bench-short", name: "Two minutes", seconds: 120, words: 330 },
  ];
  for (const p of projects) {
    p.file = soundFile(`${p.id}.m4a`, p.seconds);
    await writeProject(p.id, p.name, p.file, p.words);
    Object.assign(p, { open: [], gaps: [], onePass: [], script: [], layout: [], edit: [], undo: [] });
  }
  // The longest of about 2,000 frames against the longest of about 33 would
  // mostly measure the sample: the short list is scrolled as many times over.
  for (const p of projects) p.laps = Math.max(1, Math.round(projects[0].words / p.words));

  for (let run = 0; run < runs; run++) {
    for (const p of run % 2 ? [...projects].reverse() : projects) {
      await open(p.id);
      p.open.push(await openTab());
      console.error(`run ${run + 1}, ${p.name}: tab ${p.open.at(-1).toFixed(0)} ms`);
      const scrolled = await scrollEnds(p.laps);
      p.gaps.push(...scrolled.gaps);
      p.onePass.push(...scrolled.gaps.slice(0, scrolled.firstPass));
      p.script.push(...scrolled.script);
      p.layout.push(...scrolled.layout);
      const r = await editAndUndo(4, `take${run}`);
      p.edit.push(r.edit);
      p.undo.push(r.undo);
    }
  }

  // Memory: 50 edits of different words in view, each its own undo step.
  for (const p of projects) {
    await open(p.id);
    await openTab();
    await sleep(2000);
    const before = webProcessRss();
    for (let i = 0; i < EDITS; i++) await editAndUndo(i % 12, `edit${i}`, false);
    await sleep(2000);
    p.rss = { before, after: webProcessRss(), steps: await shell(`return window.morvelaShell.editor.history.undoCount;`) };
    // Resident memory moves with the collector; the list slots the older steps keep do not (read from the history's inside).
    p.held = await shell(`const older = window.morvelaShell.editor.history.undoStack.older;
      return older.reduce((n, step) => n + Object.values(step.delta.lists).reduce((m, c) => m + c.items.length, 0), 0);`);
  }

  const [long, short] = projects;
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`                          two hours (${long.words} words)   two minutes (${short.words} words)   ratio`);
  const line = (what, a, b) => console.log(`${what.padEnd(26)}${a.padEnd(26)}${b.padEnd(27)}${(parseFloat(a) / parseFloat(b)).toFixed(2)}×`);
  line("Captions tab to rows", ms(median(long.open)), ms(median(short.open)));
  line("scroll frame, median", ms(median(long.gaps)), ms(median(short.gaps)));
  line("scroll frame, 95th pct", ms(pct(long.gaps, 95)), ms(pct(short.gaps, 95)));
  line("scroll frame, 99th pct", ms(pct(long.gaps, 99)), ms(pct(short.gaps, 99)));
  line("scroll frame, longest", ms(Math.max(...long.gaps)), ms(Math.max(...short.gaps)));
  line("longest of one pass each", ms(Math.max(...long.onePass)), ms(Math.max(...short.onePass)));
  line("scroll script, median", ms(median(long.script)), ms(median(short.script)));
  line("scroll script, 99th pct", ms(pct(long.script, 99)), ms(pct(short.script, 99)));
  line("scroll script, longest", ms(Math.max(...long.script)), ms(Math.max(...short.script)));
  line("then layout, median", ms(median(long.layout)), ms(median(short.layout)));
  line("then layout, 99th pct", ms(pct(long.layout, 99)), ms(pct(short.layout, 99)));
  line("word edit (Enter)", ms(median(long.edit)), ms(median(short.edit)));
  line("its Ctrl+Z", ms(median(long.undo)), ms(median(short.undo)));
  const mb = (p) => ((p.rss.after - p.rss.before) / 1024).toFixed(1);
  console.log(`memory after ${EDITS} edits: two hours +${mb(long)} MB (${long.rss.steps} steps), two minutes +${mb(short)} MB (${short.rss.steps} steps)`);
  console.log(`list slots kept by the ${long.rss.steps - 1} older undo steps: two hours ${long.held}, two minutes ${short.held}`);
  console.log(`(medians of ${runs} runs; ${long.gaps.length} and ${short.gaps.length} scroll frames, ${long.script.length} and ${short.script.length} of them with rows to draw; the short list scrolled ${short.laps} times a run)`);
  console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
} finally {
  await stop();
}
