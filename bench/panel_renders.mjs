// Render counts per editor panel (WebKitGTK), with the interface built in its
// bench-only "profile" mode: React's profiling build, each panel of the editor
// in a Profiler that counts the commits it takes part in. Over a stored
// project of 60 words on a generated clip, with the Captions tab open:
//   - one in-place word edit: a word retyped in the captions panel, counted
//     from the Enter key until the page has been quiet for a while;
//   - one playhead tick: the editor's time update, as the video's
//     "timeupdate" gives it, a quarter of a second on each time.
// Each is done RUNS times; the median count per panel is printed.
//   cmake --build build -j8 --target morvela-profile
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/panel_renders.mjs build/morvela-profile [RUNS]   # default 7
import { spawnSync } from "node:child_process";
import path from "node:path";
import { makeKit } from "../ui/e2e/kit.mjs";
import { markGuideDone } from "../ui/e2e/pagesHarness.mjs";
import { waitFor } from "../ui/e2e/driver.mjs";
import { median, startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela-profile");
const runs = Number(process.argv[3] ?? 7);
const TEXTS = ["so", "we", "went", "down", "to", "the", "river", "and", "it", "was", "cold", "today"];
const WORDS = 60;
const PANELS = ["TopBar", "Rail", "CaptionsPanel", "Stage", "RightPanel", "Timeline"];

const load = () => (spawnSync("cat", ["/proc/loadavg"], { encoding: "utf8" }).stdout || "").trim();
console.log(`load average at the start: ${load()}`);

const { driver, root, stop } = await startApp(app, `return document.readyState === "complete" && !!window.morvelaShell?.projects;`);
const k = makeKit(driver);
const shell = (body, ...args) => driver.value(body, ...args);

try {
  await markGuideDone(driver, waitFor);
  const clip = path.join(root, "walk.mp4");
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=30",
    "-f", "lavfi", "-i", "sine=frequency=300:duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
    "-shortest", "-movflags", "+faststart", clip], { timeout: 120000 });
  if (r.status !== 0) throw new Error(`ffmpeg: ${r.stderr}`);
  const words = Array.from({ length: WORDS }, (_, i) => ({ text: TEXTS[i % TEXTS.length], start: +(0.1 + i * 0.45).toFixed(3), end: +(0.1 + i * 0.45 + 0.35).toFixed(3), confidence: 0.9 }));

  // No autosave: its "Saving…" and "Saved" would be counted with the edit.
  await shell(`window.morvelaShell.settings.updateSettings({ autosave: false }); return null;`);
  await shell(
    `const [file, words] = args;
     const B = window.morvelaBridge;
     const info = await B.invoke("get_video_info", { path: file });
     const now = new Date().toISOString();
     const meta = { version: 1, id: "p-renders", name: "Render counts", createdAt: now, updatedAt: now, videoPath: file, videoFilename: info.filename,
       durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language: "en", hasTranslation: false, exportedAt: null };
     const data = { version: 1, id: "p-renders", videoPath: file, videoInfo: info, words, language: "en", style: { words_per_caption: 3 } };
     await B.invoke("write_project", { id: "p-renders", meta, data });
     await window.morvelaShell.projects.reload();
     await window.morvelaShell.openProjectById("p-renders");
     return null;`,
    clip, words,
  );
  await k.find('.editor[data-project="p-renders"] .editor__grid');
  await k.click('.rail__item[data-tab="text"]');
  // The settings card folded, so that the caption rows are in view.
  await k.click('button[aria-label="Collapse caption settings"]');
  await k.find('.word-chip[data-word="1"]');
  await k.until("the filmstrip and the waveform", () => shell(`return !!document.querySelector(".filmstrip__image") && !!document.querySelector('.timeline__track--audio [data-state="drawn"]');`), 60000);
  if (!(await shell(`return typeof window.__panelRenders === "object";`))) throw new Error(`${app} does not count renders: build it with --target morvela-profile`);

  /** The counts since `zero()`, once nothing has been committed for `quiet` ms (two frames at least). */
  const settled = (quiet = 400) => shell(
    `const quiet = args[0]; let last = JSON.stringify(window.__panelRenders); let since = performance.now();
     for (;;) {
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const now = JSON.stringify(window.__panelRenders);
       if (now !== last) { last = now; since = performance.now(); }
       else if (performance.now() - since >= quiet) return window.__panelRenders;
     }`, quiet);
  const zero = () => shell(`window.__panelRenders = {}; return null;`);
  await settled(1000);

  const edits = [];
  for (let i = 0; i < runs; i++) {
    const w = 3 * i + 1; // the middle word of caption i
    // A loaded machine can deliver a double click as two single ones: try again, as a person would.
    for (let tries = 0; ; tries++) {
      await k.doubleClick(`.word-chip[data-word="${w}"]`);
      if (await k.until("the word's field", () => shell(`return !!document.querySelector(".caption-row__edit");`), 4000).catch(() => false)) break;
      if (tries === 4) throw new Error("the word's field never opened");
    }
    await k.press("Control+a");
    await k.type(".caption-row__edit", `edited${i}`);
    await settled();
    await zero();
    await k.press("Enter");
    await k.until("the retyped chip", () => shell(`return document.querySelector('.word-chip[data-word="' + args[0] + '"]')?.textContent === args[1];`, w, `edited${i}`));
    edits.push(await settled());
  }

  const ticks = [];
  await shell(`document.activeElement?.blur?.(); return null;`);
  await settled();
  for (let i = 0; i < runs; i++) {
    await zero();
    await shell(`window.morvelaShell.editor.timeUpdate(args[0]); return null;`, 1 + 0.25 * i);
    ticks.push(await settled());
  }

  const row = (counts, panel) => median(counts.map((c) => c[panel] ?? 0));
  console.log(`\nrender count per panel (median of ${runs}):`);
  console.log(`  ${"panel".padEnd(14)} ${"word edit".padStart(9)} ${"tick".padStart(6)}`);
  for (const panel of PANELS) console.log(`  ${panel.padEnd(14)} ${String(row(edits, panel)).padStart(9)} ${String(row(ticks, panel)).padStart(6)}`);
  const others = [...new Set([...edits, ...ticks].flatMap((c) => Object.keys(c)))].filter((p) => !PANELS.includes(p));
  for (const panel of others) console.log(`  ${panel.padEnd(14)} ${String(row(edits, panel)).padStart(9)} ${String(row(ticks, panel)).padStart(6)}`);
} finally {
  console.log(`load average at the end: ${load()}`);
  await stop();
}
