// The editor in the real window, used as a person uses it: from an empty
// project to a transcribed, saved project that reopens as it was left, a
// moved clip relinked without losing a word, replacing and dropping media,
// a failed and a cloud transcription, and an audio file.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { Driver, freePort } from "../driver.mjs";
import { makeKit } from "../kit.mjs";

const TINY_WORDS = ["sunny", "river", "stone", "blue", "talking", "moon"];
const TRANSCRIBE_MS = 90000;

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 60000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

function makeClip(file) {
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x240:rate=30:duration=4",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=4",
    "-c:v",
    "libx264",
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

function makeWav(file) {
  ffmpeg(["-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", file]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function editorChecks({ driver, kit: k, check, assert, equal, waitFor, restart, root, env, app }) {
  const data = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const media = path.join(root, "editor media");
  fs.mkdirSync(media, { recursive: true });
  const clip = path.join(media, "beach_walk-2024.mp4");
  const other = path.join(media, "second take.mp4");
  const wav = path.join(media, "interview.wav");
  const notes = path.join(media, "notes.txt");
  makeClip(clip);
  makeClip(other);
  makeWav(wav);
  fs.writeFileSync(notes, "not media\n");

  // The tiny Whisper model and the energy voice detector, as "tiny".
  const tool = path.join(path.dirname(app), "morvela-test-models");
  const made = spawnSync(tool, [path.join(data, "models"), "tiny"], { env, timeout: 60000 });
  if (made.status !== 0) throw new Error(`model tool failed: ${made.stderr}`);

  const projectDir = (id) => path.join(data, "projects", id);
  const projectJson = (id) => JSON.parse(fs.readFileSync(path.join(projectDir(id), "project.json"), "utf8"));
  const metaJson = (id) => JSON.parse(fs.readFileSync(path.join(projectDir(id), "meta.json"), "utf8"));
  const wordsSaved = (id) =>
    waitFor(
      "project.json with the words",
      () => {
        try {
          return projectJson(id).words.length === TINY_WORDS.length;
        } catch {
          return false;
        }
      },
      10000,
    );
  const mtime = (id) => {
    try {
      return fs.statSync(path.join(projectDir(id), "project.json")).mtimeMs;
    } catch {
      return 0;
    }
  };
  /** How many times project.json was replaced within `ms`. */
  const writesWithin = async (id, ms) => {
    let last = mtime(id);
    let writes = 0;
    const end = Date.now() + ms;
    while (Date.now() < end) {
      await sleep(50);
      const now = mtime(id);
      if (now !== last) {
        writes++;
        last = now;
      }
    }
    return writes;
  };

  const shell = (body, ...args) => driver.value(body, ...args);
  const settings = (patch) => shell(`window.morvelaShell.settings.updateSettings(args[0]);`, patch);
  const openProject = async (id) => {
    await waitFor("the shell's hooks", () => shell(`return !!window.morvelaShell?.openProjectById;`), 20000);
    await shell(`await window.morvelaShell.openProjectById(args[0]);`, id);
    await k.find(".editor");
  };
  const toast = async (text, timeoutMs = 20000) => {
    try {
      return await k.waitForText(text, { within: ".toast-host", timeoutMs });
    } catch (e) {
      const shown = await shell(`return document.querySelector(".toast-host")?.innerText ?? "no toasts";`).catch(
        () => "?",
      );
      throw new Error(`${e.message}; the toasts say: ${shown}`);
    }
  };
  const railActive = () => shell(`return document.querySelector(".rail__item--active")?.dataset.tab ?? null;`);
  const currentStep = () => shell(`return document.querySelector('.step[aria-current="step"]')?.dataset.step ?? null;`);
  const projectId = () => shell(`return document.querySelector(".editor")?.dataset.project ?? null;`);
  const dismissToasts = () => shell(`document.querySelectorAll(".toast__close").forEach((b) => b.click());`);

  await settings({ source: "whisper", whisperModel: "tiny", autoTranscribe: true, autosave: true });

  let id = null;
  await check("editor: an empty project reaches a transcribed, saved project", async () => {
    await shell(`window.morvelaShell.startNewProject();`);
    await k.waitForText("Add a video to get started");
    await k.screenshot("editor-start");
    const dialog = await k.answerDialog("open", clip);
    await k.click(".dropzone");
    const asked = await dialog.asked();
    equal(asked.multiple, false, "one file asked for");
    await k.waitForText("beach_walk-2024.mp4", { within: ".staged" });
    equal(await k.text(".staged__folder"), media, "staged folder");
    await k.click(".media-panel__create .btn:enabled");
    // A machine busy with other work slows the first local run down a lot.
    await toast(`${TINY_WORDS.length} words ready. Pick a look in Templates on the right.`, TRANSCRIBE_MS);
    id = await projectId();
    equal(await railActive(), "text", "rail after transcribing");
    equal(await currentStep(), "style", "current step");
    await k.waitForText(`${TINY_WORDS.length} words`, { within: ".topbar__save" });
    equal(
      await shell(`return document.querySelector(".topbar__name").value;`),
      "beach walk 2024",
      "name from the file",
    );
    await k.waitForText("Saved", { within: ".topbar__save" });
    await wordsSaved(id);
    equal(
      projectJson(id).words.map((w) => w.text),
      TINY_WORDS,
      "saved words",
    );
    await waitFor("the thumbnail", () => fs.existsSync(path.join(projectDir(id), "thumb.jpg")), 10000);
    await k.click('.rail__item[data-tab="media"]');
    await k.waitForText("320×240 · 30 fps · H264", { within: ".file-card__meta" });
    await k.screenshot("editor-media-tab");
  });

  await check("editor: reframing and renaming each write once, 1.5 s after the change", async () => {
    assert(id, "no project");
    await dismissToasts();
    await k.click(".file-card .seg__btn:nth-child(2)"); // 9:16
    await k.waitForText("Cropped from 320×240");
    const start = Date.now();
    const writes = await writesWithin(id, 3000);
    equal(writes, 1, "writes after reframing");
    const reframe = projectJson(id).videoInfo.reframe;
    equal(reframe.aspect, "9:16", "saved reframe");
    assert(Date.now() - start >= 1400, "the write came too early");
    await k.waitForText("Saved", { within: ".topbar__save" });

    await k.click(".topbar__name");
    await k.press("Control+a");
    await k.type(".topbar__name", "Beach day");
    await k.press("Enter");
    equal(await writesWithin(id, 3000), 1, "writes after renaming");
    equal(metaJson(id).name, "Beach day", "saved name");
    await k.screenshot("editor-reframed");
  });

  await check("editor: a restarted app reopens the project as it was left, writing nothing", async () => {
    assert(id, "no project");
    await restart();
    await openProject(id);
    equal(await railActive(), "media", "rail tab");
    await k.waitForText("Cropped from 320×240");
    equal(await shell(`return document.querySelector(".topbar__name").value;`), "Beach day", "name");
    equal(await writesWithin(id, 3000), 0, "writes after opening");
    await k.screenshot("editor-reopened");
  });

  await check("editor: with autosave off an edit is not saved until Ctrl+S", async () => {
    assert(id, "no project");
    await settings({ autosave: false });
    try {
      await k.click(".media-check__row input"); // "Translate straight to English"
      await k.waitForText("Not saved yet", { within: ".topbar__save" });
      equal(await writesWithin(id, 2000), 0, "writes with autosave off");
      await k.press("Control+s");
      await k.waitForText("Saved", { within: ".topbar__save" });
      equal(projectJson(id).translateToEnglish, true, "saved by Ctrl+S");
    } finally {
      await settings({ autosave: true });
    }
  });

  await check("editor: the grid and the top bar follow the window's width", async () => {
    const resize = async (width) => {
      await driver.call("POST", driver.s("/window/rect"), { width, height: 900 });
      await waitFor(
        `a window ${width} px wide`,
        async () => (await shell(`return window.innerWidth;`)) === width,
        5000,
      );
    };
    // In a fixed key order: WebDriver does not keep the page's.
    const ordered = (o) =>
      Object.fromEntries(
        Object.keys(o)
          .sort()
          .map((key) => [key, o[key]]),
      );
    const measure = async () =>
      ordered(
        await shell(`const w = (sel) => Math.round(document.querySelector(sel).getBoundingClientRect().width);
        const search = document.querySelector(".topbar__search .topbar__search-text");
        return { rail: w(".rail"), left: w(".editor__panel"), right: w(".editor__right"), top: Math.round(document.querySelector(".topbar").getBoundingClientRect().height),
          timeline: Math.round(document.querySelector(".editor__timeline").getBoundingClientRect().height), searchText: getComputedStyle(search).display !== "none" };`),
      );
    try {
      await resize(1441);
      equal(
        await measure(),
        ordered({ rail: 64, left: 316, right: 296, top: 52, timeline: 244, searchText: true }),
        "at 1441 px",
      );
      await resize(1440);
      equal(
        await measure(),
        ordered({ rail: 64, left: 280, right: 256, top: 52, timeline: 244, searchText: true }),
        "at 1440 px",
      );
      await resize(1280);
      equal((await measure()).searchText, false, "search text at 1280 px");
      await k.screenshot("editor-1280");
    } finally {
      await resize(1400);
    }
  });

  await check("editor: Replace of present media asks; Keep current keeps it, Replace clears the words", async () => {
    assert(id, "no project");
    await dismissToasts();
    let dialog = await k.answerDialog("open", other);
    await k.click(".file-card .btn--outline");
    await dialog.asked();
    await k.waitForText('Replace the media with "second take.mp4"?', { within: ".confirm" });
    await k.screenshot("editor-replace-confirm");
    await k.click(".confirm__cancel");
    equal(projectJson(id).videoPath, clip, "media kept");
    dialog = await k.answerDialog("open", other);
    await k.click(".file-card .btn--outline");
    await dialog.asked();
    await k.find(".confirm");
    await k.click(".confirm__ok");
    await toast("Loaded second take.mp4");
    await k.waitForText("Ready to transcribe", { within: ".steps" }).catch(() => {});
    await waitFor(
      "the replaced media saved",
      () => projectJson(id).videoPath === other && projectJson(id).words.length === 0,
      10000,
    );
  });

  await check("editor: a moved clip is reported, and Replace relinks it keeping every word", async () => {
    // A transcribed project whose clip then moves.
    await shell(`window.morvelaShell.startNewProject();`);
    const dialog = await k.answerDialog("open", clip);
    await k.click(".dropzone");
    await dialog.asked();
    await k.click(".media-panel__create .btn:enabled");
    await toast(`${TINY_WORDS.length} words ready`, TRANSCRIBE_MS);
    const moved = await projectId();
    await wordsSaved(moved);
    const away = path.join(media, "moved", "beach_walk-2024.mp4");
    fs.mkdirSync(path.dirname(away), { recursive: true });
    fs.renameSync(clip, away);
    await restart();
    await openProject(moved);
    await toast(
      'The video for this project has moved or been deleted. Use "Replace video" to relink it — your captions are safe.',
    );
    await k.screenshot("editor-moved");
    await k.click('.rail__item[data-tab="media"]');
    const relink = await k.answerDialog("open", away);
    await k.click(".file-card .btn--outline");
    await relink.asked();
    await toast("Loaded beach_walk-2024.mp4");
    equal(await shell(`return !!document.querySelector(".confirm");`), false, "no confirmation");
    await waitFor("the relinked project saved", () => projectJson(moved).videoPath === away, 10000);
    equal(
      projectJson(moved).words.map((w) => w.text),
      TINY_WORDS,
      "words kept",
    );
    assert(
      Array.isArray(projectJson(moved).pristineWords) && projectJson(moved).pristineWords.length === TINY_WORDS.length,
      "first transcript kept",
    );
    fs.renameSync(away, clip);
  });

  await check("editor: a dropped text file is refused; a clip dropped on an empty project is staged", async () => {
    await shell(`window.morvelaShell.startNewProject();`);
    await k.waitForText("Add a video to get started");
    // Dragged over first, as a hand does: the start card shows it takes the drop before it is let go.
    // The new editor subscribes to drops once it is drawn and the subscription answers later, so a
    // drag that comes before it is moved again.
    await k.until("the start card taking the drop", async () => {
      await k.dragFilesOver([notes], ".dropzone");
      return shell(`return !!document.querySelector(".dropzone--over");`);
    });
    await k.dropFiles(notes, ".dropzone");
    await toast("Drop a video or audio file (MP4, MOV, MKV, WebM, MP3, WAV, M4A…)");
    await k.dropFiles(other, ".dropzone");
    await k.waitForText("second take.mp4", { within: ".staged" });
    await k.screenshot("editor-dropped");
  });

  await check("editor: a missing model fails the transcription and keeps the project as it was", async () => {
    await settings({ autoTranscribe: false });
    await k.click(".media-panel__create .btn:enabled");
    await toast("Loaded second take.mp4");
    await settings({ whisperModel: "base" });
    await dismissToasts();
    await k.click(".transcribe-card__go");
    await toast("Transcription failed: ");
    await k.waitForText("Transcribe", { within: ".transcribe-card__go" });
    await settings({ whisperModel: "tiny", autoTranscribe: true });
  });

  await check("editor: an audio file shows its codec, the frame presets and Replace audio", async () => {
    await shell(`window.morvelaShell.startNewProject();`);
    await settings({ autoTranscribe: false });
    const dialog = await k.answerDialog("open", wav);
    await k.click(".dropzone");
    await dialog.asked();
    await k.click(".media-panel__create .btn:enabled");
    await k.waitForText("Audio · PCM_S16LE", { within: ".file-card__meta" });
    const presets = await shell(
      `return [...document.querySelectorAll(".file-card .seg__btn")].map((b) => b.textContent);`,
    );
    equal(presets, ["9:16", "1:1", "16:9"], "frame presets");
    await k.waitForText("Replace audio", { within: ".file-card" });
    await k.waitForText("Background", { within: ".file-card" });
    await k.click(".file-card .seg__btn:nth-child(3)");
    await k.screenshot("editor-audio");
    await settings({ autoTranscribe: true });
  });

  await check("editor: a cloud transcription sends the glossary to the provider", async () => {
    // A Deepgram stand-in on loopback, and a second application pointed at it.
    const seen = [];
    const server = http.createServer((req, res) => {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => {
        const url = new URL(req.url, "http://x");
        seen.push({
          path: url.pathname,
          keyterms: url.searchParams.getAll("keyterm"),
          auth: req.headers.authorization,
        });
        res.writeHead(200, { "Content-Type": "application/json" });
        const words = [
          { word: "hello", start: 0.2, end: 0.6, confidence: 0.9 },
          { word: "Morvela", start: 0.7, end: 1.2, confidence: 0.9 },
        ];
        res.end(JSON.stringify({ results: { channels: [{ alternatives: [{ words }] }] } }));
      });
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const port = await freePort();
    const cloudEnv = { ...env, MORVELA_DEEPGRAM_HOST: `http://127.0.0.1:${server.address().port}` };
    const wd = spawn("WebKitWebDriver", [`--port=${port}`], { env: cloudEnv, stdio: ["ignore", "ignore", "inherit"] });
    const second = new Driver(`http://127.0.0.1:${port}`, app);
    try {
      await waitFor("a second WebKitWebDriver", () => second.call("GET", "/status", undefined, 2000), 15000);
      await second.start();
      await waitFor(
        "the second interface",
        () => second.value(`return !!window.morvelaShell?.startNewProject;`),
        20000,
      );
      const k2 = makeKit(second);
      await second.value(
        `const s = window.morvelaShell.settings;
         s.updateSettings({ source: "deepgram", deepgramModel: "nova-3", vocabulary: "Morvela\\nAda Lovelace", autoTranscribe: true });
         // Without a keyring the key still holds for this run.
         await s.saveApiKey("deepgram", "dg-test-key").catch(() => {});`,
      );
      await second.value(`window.morvelaShell.startNewProject();`);
      const dialog = await k2.answerDialog("open", other);
      await k2.click(".dropzone");
      await dialog.asked();
      await k2.click(".media-panel__create .btn:enabled");
      await k2.waitForText("2 words ready", { within: ".toast-host", timeoutMs: TRANSCRIBE_MS });
      equal(seen.length, 1, "provider requests");
      equal(seen[0].keyterms, ["Morvela", "Ada Lovelace"], "key terms sent");
      equal(seen[0].auth, "Token dg-test-key", "key sent");
    } finally {
      await second.stop();
      wd.kill("SIGKILL");
      server.close();
    }
  });
}
