// Autosave of a two-hour project (20,000 words) in WebKitGTK: from the
// autosave timer firing to "Saved", and the longest stretch the page's main
// thread was held meanwhile, against a plain write of the same document
// (JSON.stringify of the request plus `write_project`) in the same run.
// The save line turns "saving" at the change, 1.5 s before the timer fires:
// the timer's own callback is wrapped to note when it runs.
//   cmake --build build -j4 && xvfb-run -a node bench/autosave.mjs build/morvela [RUNS]
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { waitFor } from "../ui/e2e/driver.mjs";
import { markGuideDone } from "../ui/e2e/pagesHarness.mjs";
import { median, settle, startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 7);
const WORDS = 20000;
/** The editor's autosave delay (ui/src/editor/flows/save.ts). */
const AUTOSAVE_DELAY_MS = 1500;
const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell?.projects;`);

// In the page: a heartbeat of zero-delay timers; the longest gap between two
// beats is the longest task that held the main thread.
const HEARTBEAT = `
  window.__beat = { last: performance.now(), longest: 0, on: true };
  const tick = () => {
    const b = window.__beat;
    if (!b.on) return;
    const now = performance.now();
    b.longest = Math.max(b.longest, now - b.last);
    b.last = now;
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);`;

try {
  await markGuideDone(driver, waitFor);
  const clip = path.join(root, "clip.mp4");
  const made = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip]);
  await new Promise((done) => made.on("exit", done));

  // Seeded through the project store: two hours of words, then opened in the editor.
  const id = await driver.value(
    `const [clip, count] = args;
     const shell = window.morvelaShell;
     const fresh = shell.projects.createProject();
     const info = await window.morvelaBridge.invoke("get_video_info", { path: clip });
     const words = Array.from({ length: count }, (_, i) => ({ text: "word" + (i % 977), start: i * 0.36, end: i * 0.36 + 0.3, confidence: 0.9 }));
     const data = { ...fresh.data, videoPath: clip, videoInfo: { ...info, duration: 7200 }, words, pristineWords: words.map((w) => ({ ...w })) };
     await shell.projects.saveProject(data, { ...fresh.meta, name: "Two hours" });
     await shell.projects.reload();
     await shell.openProjectById(fresh.meta.id);
     return fresh.meta.id;`,
    clip,
    WORDS,
  );
  await waitFor("the editor", () => driver.value(`return !!window.morvelaShell.editor && window.morvelaShell.editor.store.state.doc.words.length === ${WORDS};`), 20000);
  const waited = await settle(driver);
  await driver.value(HEARTBEAT);

  const ours = [];
  const oursLongest = [];
  const plain = [];
  const plainLongest = [];
  const idleLongest = [];
  for (let i = 0; i < runs; i++) {
    const r = await driver.value(`
      const editor = window.morvelaShell.editor;
      const store = editor.store;
      let fired = 0;
      const plainTimeout = window.setTimeout;
      window.setTimeout = function (fn, ms, ...rest) {
        if (ms !== ${AUTOSAVE_DELAY_MS} || typeof fn !== "function") return plainTimeout.call(window, fn, ms, ...rest);
        return plainTimeout.call(window, () => { fired = performance.now(); window.__beat.longest = 0; window.__beat.last = fired; fn(); }, ms);
      };
      const saved = new Promise((done) => {
        const end = store.subscribe((s, p) => {
          if (fired && s.saveState === "saved" && p.saveState === "saving") { end(); done(performance.now()); }
        });
      });
      editor.setLanguage(store.state.doc.language === "en" ? "fr" : "en");
      const at = await saved;
      window.setTimeout = plainTimeout;
      await new Promise((r) => setTimeout(r, 0));
      return { ms: at - fired, longest: window.__beat.longest };`);
    ours.push(r.ms);
    oursLongest.push(r.longest);
    const p = await driver.value(
      `const [id] = args;
       const editor = window.morvelaShell.editor;
       const s = editor.store.state;
       const data = { ...s.doc, currentTime: s.currentTime };
       const meta = s.currentMeta;
       window.__beat.longest = 0;
       const t0 = performance.now();
       window.__beat.last = t0;
       JSON.stringify(data);
       await window.morvelaBridge.invoke("write_project", { id, meta, data });
       const t1 = performance.now();
       await new Promise((r) => setTimeout(r, 0));
       return { ms: t1 - t0, longest: window.__beat.longest };`,
      id,
    );
    plain.push(p.ms);
    plainLongest.push(p.longest);
    // The page doing nothing for as long: the longest gap the machine's load alone makes.
    idleLongest.push(await driver.value(
      `window.__beat.longest = 0;
       window.__beat.last = performance.now();
       await new Promise((r) => setTimeout(r, args[0]));
       return window.__beat.longest;`,
      Math.round(r.ms),
    ));
  }
  const size = fs.statSync(path.join(root, "d", "com.morvela.app", "projects", id, "project.json")).size;
  console.log(`${WORDS} words, project.json ${(size / 1048576).toFixed(1)} MiB, median of ${runs} runs (page quiet after ${(waited / 1000).toFixed(1)} s)`);
  console.log(`autosave timer → "Saved"      ${median(ours).toFixed(1)} ms   longest main-thread task ${median(oursLongest).toFixed(1)} ms (worst ${Math.max(...oursLongest).toFixed(1)})`);
  console.log(`JSON.stringify + write_project ${median(plain).toFixed(1)} ms   longest main-thread task ${median(plainLongest).toFixed(1)} ms`);
  console.log(`the page idle as long                longest main-thread task ${median(idleLongest).toFixed(1)} ms`);
  console.log(`ratio ${(median(ours) / median(plain)).toFixed(2)} (goal ≤ 1.2; no task over 50 ms)`);
  console.log(`load average ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
} finally {
  await stop();
}
