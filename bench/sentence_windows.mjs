// The Caption editor and the Sentence Editor in WebKitGTK on a one-hour
// transcript (10,000 words) against a one-minute one (167 words), in the same
// run: opening each window from the captions panel's button until it is
// painted (a real WebDriver click; "painted" is the second animation frame
// after it), and one scroll step of 400 px over its list until painted again
// (set by the page: WebKit's automation delivers wheel input to a modal list
// only now and then).
//   cmake --build build -j4 && xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node bench/sentence_windows.mjs build/morvela [RUNS]
import path from "node:path";
import { waitFor } from "../ui/e2e/driver.mjs";
import { makeKit } from "../ui/e2e/kit.mjs";
import { markGuideDone } from "../ui/e2e/pagesHarness.mjs";
import { median, startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 7);
const { driver, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell?.startNewProject;`);
const kit = makeKit(driver);

const VOCAB = ["so", "today", "we", "talk", "about", "the", "river", "and", "how", "it", "moves", "slowly"];
/** `n` words, 0.36 s apart; every twelfth ends a sentence. */
const transcript = (n) =>
  Array.from({ length: n }, (_, i) => ({
    text: VOCAB[i % 12] + (i % 12 === 11 ? "." : ""),
    start: i * 0.36,
    end: i * 0.36 + 0.3,
    confidence: 0.9,
  }));

const ARM = `
  window.__t = null;
  const start = (e) => {
    if (!e.isTrusted) return;
    const t0 = performance.now();
    // The task after the click's own: the window's render and commit are done by then.
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { window.__js = performance.now() - t0; };
    ch.port2.postMessage(0);
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__t = performance.now() - t0; }));
  };
  addEventListener(args[0], start, { capture: true, once: true });`;
const STEP = `
  window.__t = null;
  const box = document.querySelector(args[0]);
  const t0 = performance.now();
  if (box.scrollHeight <= box.clientHeight) window.__t = "none";
  box.addEventListener("scroll", () => requestAnimationFrame(() => requestAnimationFrame(() => { window.__t = performance.now() - t0; })), { once: true });
  box.scrollTop += 400;`;
const took = (ms = 60000) => kit.until("the timing", () => driver.value(`return window.__t;`), ms);

async function openProject(id, words) {
  await driver.value(
    `const [id, words] = args;
     const now = new Date().toISOString();
     const meta = { version: 1, id, name: id, createdAt: now, updatedAt: now, videoPath: "", videoFilename: "",
       durationSeconds: 0, width: 0, height: 0, wordCount: words.length, language: "en", hasTranslation: false, exportedAt: null };
     const data = { version: 1, id, videoPath: "", videoInfo: null, words, language: "en",
       style: { font_name: "Anton", font_size: 44, words_per_caption: 3 } };
     await window.morvelaBridge.invoke("write_project", { id, meta, data });
     await window.morvelaShell.projects.reload();
     await window.morvelaShell.openProjectById(id);
     return null;`,
    id, words,
  );
  await kit.find(`.editor[data-project="${id}"] .editor__grid`, { timeoutMs: 120000 });
  await kit.click('.rail__item[data-tab="text"]');
  await kit.find(".caption-row", { timeoutMs: 120000 });
}

const sentencesButton = () => driver.value(`return [...document.querySelectorAll(".editor__panel button")].find((b) => b.textContent.trim() === "Sentences");`);

/** Opens a window with its button, scrolls its list one step, closes it; gives the two times (NaN: the list is too short to scroll). */
async function measure(button, list, modal) {
  await driver.value(ARM, "click");
  await kit.click(await button());
  const open = await took();
  const js = await driver.value(`return window.__js;`);
  await kit.find(`${list} > *`, { timeoutMs: 120000 });
  await kit.settle();
  // One scroll step of 400 px, from the scroll until the list is painted again.
  await driver.value(STEP, list);
  const scroll = await took();
  await kit.press("Escape");
  await kit.until("the window closed", async () => (await kit.findAll(modal)).length === 0);
  return { open, js, scroll: scroll === "none" ? NaN : scroll };
}

const results = {};
try {
  await markGuideDone(driver, waitFor);
  for (const [name, n] of [["1 minute", 167], ["1 hour", 10000]]) {
    await openProject(`bench-${n}`, transcript(n));
    const rows = { caption: { open: [], js: [], scroll: [] }, sentence: { open: [], js: [], scroll: [] } };
    for (let i = 0; i < runs; i++) {
      const c = await measure(() => kit.find('.editor__panel button[title="Rewrite every caption line in one window"]'), ".caption-list-edit", ".caption-modal");
      rows.caption.open.push(c.open);
      rows.caption.js.push(c.js);
      rows.caption.scroll.push(c.scroll);
      const s = await measure(sentencesButton, ".sentence-list", ".sentence-modal");
      rows.sentence.open.push(s.open);
      rows.sentence.js.push(s.js);
      rows.sentence.scroll.push(s.scroll);
    }
    results[name] = rows;
  }
  const ms = (list) => (list.some(Number.isNaN) ? "does not scroll" : `${median(list).toFixed(1)} ms`);
  for (const win of ["caption", "sentence"]) {
    const label = win === "caption" ? "Caption editor" : "Sentence Editor";
    for (const step of ["open", "js", "scroll"]) {
      const short = results["1 minute"][win][step];
      const long = results["1 hour"][win][step];
      console.log(`${label} ${{ open: "open until painted", js: "open, script and commit", scroll: "scroll step" }[step].padEnd(24)}: 1 minute ${ms(short)}, 1 hour ${ms(long)}, ratio ${(median(long) / median(short)).toFixed(2)}× (median of ${runs})`);
    }
  }
} finally {
  await stop();
}
