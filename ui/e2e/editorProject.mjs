// A stored project over a media file, opened in the editor: what the checks of
// the editor's tabs and windows start from when their subject is not the
// transcription itself.
import { spawnSync } from "node:child_process";

export function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 120000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

/** A test picture with a tone, H.264 and AAC in MP4: 4 s of 320×240 unless told. */
export function makeClip(file, { seconds = 4, size = "320x240", preset = [] } = {}) {
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `testsrc=size=${size}:rate=30:duration=${seconds}`,
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=440:duration=${seconds}`,
    "-c:v",
    "libx264",
    ...preset,
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    "-movflags",
    "+faststart",
    file,
  ]);
}

/** Words of `texts`, `length` s each with `gap` s between, from `from`. */
export function timedWords(texts, { from = 0.1, length = 0.3, gap = 0.1 } = {}) {
  return texts.map((text, i) => ({
    text,
    start: from + i * (length + gap),
    end: from + i * (length + gap) + length,
    confidence: 0.9,
  }));
}

/** Writes the project through the backend and opens it (waiting up to `timeoutMs` for the editor); `data` adds to or replaces the document's keys. */
export async function openStoredProject(
  driver,
  kit,
  { id, file, words, data = {}, language = "en", timeoutMs = 10000 },
) {
  await driver.value(
    `const [id, file, words, extra, language] = args;
     const B = window.morvelaBridge;
     const info = await B.invoke("get_video_info", { path: file });
     const now = new Date().toISOString();
     const meta = { version: 1, id, name: id, createdAt: now, updatedAt: now, videoPath: file, videoFilename: info.filename,
       durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language,
       hasTranslation: false, exportedAt: null };
     const doc = { version: 1, id, videoPath: file, videoInfo: info, words, language,
       style: { font_name: "Anton", font_size: 44, outline_size: 3, position: "bottom", words_per_caption: 3 }, ...extra };
     await B.invoke("write_project", { id, meta, data: doc });
     await window.morvelaShell.projects.reload();
     await window.morvelaShell.openProjectById(id);
     return null;`,
    id,
    file,
    words,
    data,
    language,
  );
  await kit.find(`.editor[data-project="${id}"] .editor__grid`, { timeoutMs });
  await kit.until("the open editor's handle", () =>
    driver.value(`return window.morvelaShell.editor?.store.state.doc.id === args[0];`, id),
  );
}

/** The open editor's document, as the store holds it. */
export function editorDoc(driver) {
  return driver.value(`return window.morvelaShell.editor.store.state.doc;`);
}

/** The toasts showing now, one text each. */
export function toastTexts(driver) {
  return driver.value(`return [...document.querySelectorAll(".toast-host .toast")].map((t) => t.innerText.trim());`);
}

export function dismissToasts(driver) {
  return driver.value(`document.querySelectorAll(".toast__close").forEach((b) => b.click()); return null;`);
}
