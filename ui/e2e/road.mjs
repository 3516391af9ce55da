// The main road: a person's whole path through the real application, from a
// first start to exported files, on a fresh profile with only loopback hosts,
// then the three crashes at the worst moment (a project save, an export, a
// model download), each followed by a fresh start. It keeps a picture of every
// screen it passes at 1400×900 and at the 1200×800 minimum, and fails a
// screen that draws nothing or draws over the window's edge.
//
//   MORVELA_APP=build/morvela xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" node ui/e2e/road.mjs [--bench]
//
// Every application life is its own WebKitWebDriver and process, so a crash is
// a real kill -9 of the application and the next start reads only what reached
// the disk. Prints "N passed, M failed".
// With --bench it also prints the road's own figures against the backend alone.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, freePort, waitFor } from "./driver.mjs";
import { alive, childProcesses, residentKib } from "./processes.mjs";
import { makeKit, screensDir } from "./kit.mjs";
import { freshProfile } from "./profile.mjs";
import { startPagesHarness, wheelTo } from "./pagesHarness.mjs";
import { showCard } from "./templateGrid.mjs";
import { writeTemplateSheet } from "./engine/contactSheet.mjs";
import { probeFile, frameRgba, boxOf, decodePng, goertzel, pcmOf } from "./media.mjs";

const APP = process.env.MORVELA_APP ? path.resolve(process.env.MORVELA_APP) : "";
if (!APP || !fs.existsSync(APP)) {
  console.error("MORVELA_APP must name the built application");
  process.exit(2);
}
const BENCH = process.argv.includes("--bench");
const TRANSCRIBE_MS = 180000;
const EXPORT_MS = 240000;
const SIZES = [
  [1400, 900],
  [1200, 800],
];
const APP_ID = JSON.parse(fs.readFileSync(new URL("../../config/app.json", import.meta.url), "utf8")).identifier;

const { root, home, env } = freshProfile("morvela-road-");
const dataDir = path.join(env.XDG_DATA_HOME, APP_ID);
const projectsDir = path.join(dataDir, "projects");
const modelsDir = path.join(dataDir, "models");
const media = path.join(home, "Videos");
const out = path.join(home, "Exports");
fs.mkdirSync(media, { recursive: true });
fs.mkdirSync(out, { recursive: true });

// ------------------------------------------------------------------ reporting

let passed = 0;
let failed = 0;
async function step(name, fn) {
  const began = Date.now();
  try {
    await fn();
    passed++;
    console.log(`ok   ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e && e.stack ? e.stack : e}`);
    // Which processes of the application still ran when the step gave up, and what the window showed.
    if (life) {
      const names = treeOf(life.pid).map((p) => {
        try {
          return fs.readFileSync(`/proc/${p}/comm`, "utf8").trim();
        } catch {
          return "gone";
        }
      });
      console.log(
        `     the application's processes then: ${names.join(", ")}; its WebKitWebDriver ${life.wd.exitCode === null && !life.wd.killed ? "running" : `ended (${life.wd.exitCode ?? life.wd.signalCode})`}`,
      );
    }
    if (life)
      await life.kit.screenshot(`road-failed-${failed}`).then(
        (f) => console.log(`     the window then: ${f}`),
        () => {},
      );
  }
}
function assert(cond, msg) {
  if (!cond) throw new Error(msg);
}
function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: expected ${b}, got ${a}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ------------------------------------------------------------------ media

function run(tool, args, what, timeout = 120000) {
  const r = spawnSync(tool, args, { timeout, maxBuffer: 256 << 20 });
  if (r.status !== 0) throw new Error(`${what} failed: ${r.error ?? r.stderr}`);
  return r.stdout;
}

// The speech halves end before 3 s and start at 5 s: 3–5 s is the pause.
const SPEECH = ["the river runs past the old stone bridge", "and the blue moon rises over the town"];
const PAUSE = { start: 3, end: 5 };
/** The road's clip: 8 s of 1280×720 H.264 over a smooth moving gradient, AAC speech with a 2 s pause. */
function makeRoadClip(file) {
  const parts = SPEECH.map((text, i) => {
    const wav = path.join(root, `speech${i}.wav`);
    run("espeak-ng", ["-s", "175", "-w", wav, text], "espeak-ng");
    return wav;
  });
  run(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      // A smooth picture: what the export changes stands out from the encoder's own noise.
      "-f",
      "lavfi",
      "-i",
      "gradients=s=1280x720:rate=30:duration=8:speed=0.01:c0=0x204060:c1=0x608040:nb_colors=2",
      "-i",
      parts[0],
      "-i",
      parts[1],
      "-filter_complex",
      `[1:a]aresample=48000,apad,atrim=end=${PAUSE.start}[a];[2:a]aresample=48000,apad,atrim=end=3[b];` +
        `anullsrc=r=48000:cl=mono,atrim=end=${PAUSE.end - PAUSE.start}[s];[a][s][b]concat=n=3:v=0:a=1[sound]`,
      "-map",
      "0:v",
      "-map",
      "[sound]",
      "-t",
      "8",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-b:a",
      "128k",
      "-movflags",
      "+faststart",
      file,
    ],
    "making the clip",
  );
}

// ------------------------------------------------------------------ application lives

/** Processes whose parent is `pid`. */
const childrenOf = (pid) => childProcesses(pid).map((c) => c.pid);
function treeOf(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childrenOf(all[i]));
  return all;
}

const pages = await startPagesHarness({ root, app: APP, env, detector: true });
let peakKib = 0;
/** Every WebKitWebDriver started, so none outlives the run. */
const drivers = new Set();

/** Starts the application in a WebKitWebDriver of its own; gives the life's driver, kit and process id. */
async function launch() {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const wd = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
    drivers.add(wd);
    const driver = new Driver(`http://127.0.0.1:${port}`, APP);
    try {
      await waitFor("WebKitWebDriver", () => driver.call("GET", "/status", undefined, 2000), 15000);
      await driver.start();
      await waitFor(
        "the interface",
        () =>
          driver.value(
            `return document.readyState === "complete" && !!window.morvelaBridge && !!document.querySelector(".shell, .guide");`,
          ),
        30000,
      );
      const pid = await waitFor(
        "the application's process",
        () =>
          childrenOf(wd.pid).find((p) => {
            try {
              return fs.readlinkSync(`/proc/${p}/exe`) === APP;
            } catch {
              return false;
            }
          }),
        5000,
      );
      const life = { driver, kit: makeKit(driver), pid, wd, sampling: true };
      life.sampler = (async () => {
        while (life.sampling) {
          peakKib = Math.max(peakKib, residentKib(treeOf(pid)));
          await sleep(250);
        }
      })();
      return life;
    } catch (e) {
      await driver.stop();
      wd.kill("SIGKILL");
      // Under load a session start can time out once.
      if (attempt >= 2) throw e;
      console.log(`note: starting again after: ${e.message}`);
    }
  }
}

/** Closes the application as a person quits it. */
async function quit(life) {
  // WebKit writes local storage behind the page's back; give it a moment.
  await sleep(1500);
  life.sampling = false;
  await life.sampler;
  await life.driver.stop();
  await waitFor("the application gone", () => !alive(life.pid), 15000).catch(() => process.kill(life.pid, "SIGKILL"));
  life.wd.kill("SIGKILL");
}

/** kill -9 of the application, at once. */
function crash(life) {
  process.kill(life.pid, "SIGKILL");
  life.sampling = false;
}
async function buried(life) {
  try {
    await life.sampler;
    await waitFor("the killed application gone", () => !alive(life.pid), 10000);
    await life.driver.stop();
  } finally {
    life.wd.kill("SIGKILL");
  }
}

// ------------------------------------------------------------------ the native dialogs, from outside the page

/** Runs xdotool, bounded. */
function xdo(args, timeout = 10000) {
  const r = spawnSync("xdotool", args, { encoding: "utf8", timeout, env });
  if (r.error || r.status !== 0)
    throw new Error(`xdotool ${args.join(" ")}: ${r.error?.message ?? r.stderr.trim() ?? r.status}`);
  return r.stdout.trim();
}
const windowsOf = (pid) =>
  xdo(["search", "--sync", "--onlyvisible", "--pid", String(pid)])
    .split("\n")
    .filter(Boolean);

/**
 * Opens a native dialog with `open` (a click in the page) and answers it as a
 * person does with the keyboard: the dialog is the application's visible
 * window that is not the main one; it gets the keyboard, then Ctrl+L, the
 * absolute path and Return. Waits for the dialog to go.
 */
async function answerNative(life, open, file) {
  const main = new Set(windowsOf(life.pid));
  await open();
  const dialog = await waitFor(
    "the native dialog's window",
    () => windowsOf(life.pid).find((w) => !main.has(w)),
    15000,
  );
  xdo(["windowfocus", "--sync", dialog]);
  xdo(["key", "--clearmodifiers", "ctrl+l"]);
  await sleep(200);
  xdo(["key", "--clearmodifiers", "ctrl+a"]);
  xdo(["type", "--delay", "8", file], 30000);
  await sleep(300);
  xdo(["key", "--clearmodifiers", "Return"]);
  await waitFor("the native dialog to close", () => !windowsOf(life.pid).includes(dialog), 15000);
}

// ------------------------------------------------------------------ pictures

async function resize(life, width, height) {
  await life.driver.call("POST", life.driver.s("/window/rect"), { width, height });
  await waitFor(
    `a window of ${width}×${height}`,
    async () =>
      JSON.stringify(await life.driver.value(`return [window.innerWidth, window.innerHeight];`)) ===
      JSON.stringify([width, height]),
    5000,
  );
}

/** What the page draws past the window's edge, outside anything that clips or scrolls it. */
const OVER_EDGE = `
  const W = window.innerWidth, H = window.innerHeight, slack = 1;
  const inside = (r) => r.left >= -slack && r.top >= -slack && r.right <= W + slack && r.bottom <= H + slack;
  const out = [];
  const doc = document.scrollingElement || document.documentElement;
  if (doc.scrollWidth > W + slack || doc.scrollHeight > H + slack) out.push("the page scrolls: " + doc.scrollWidth + "×" + doc.scrollHeight);
  for (const el of document.body.querySelectorAll("*")) {
    const r = el.getBoundingClientRect();
    if (r.width <= 1 || r.height <= 1 || inside(r)) continue;
    const cs = getComputedStyle(el);
    if (cs.visibility === "hidden" || cs.opacity === "0") continue;
    let clipped = false;
    for (let a = el.parentElement; a && a !== document.body && a !== document.documentElement; a = a.parentElement) {
      const s = getComputedStyle(a);
      if ((s.overflowX !== "visible" || s.overflowY !== "visible") && inside(a.getBoundingClientRect())) { clipped = true; break; }
      if (s.position === "fixed") break;
    }
    if (!clipped) out.push((el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\\s+/).join(".") : el.tagName) +
      " at " + [r.left, r.top, r.right, r.bottom].map(Math.round).join(","));
  }
  return out.slice(0, 8);`;

/**
 * Saves the screen as build/screens/road-<name>-<w>x<h>.png at both window
 * sizes and fails when it draws nothing (nearly one colour) or draws over the
 * window's edge. Leaves the window at 1400×900.
 */
async function picture(life, name, { sizes = SIZES } = {}) {
  try {
    for (const [w, h] of sizes) {
      await resize(life, w, h);
      const file = await life.kit.screenshot(`road-${name}-${w}x${h}`);
      const img = decodePng(file);
      equal([img.width, img.height], [w, h], `${name}: picture size`);
      const counts = new Map();
      for (let i = 0; i < img.data.length; i += 4 * 7) {
        const key = ((img.data[i] >> 3) << 10) | ((img.data[i + 1] >> 3) << 5) | (img.data[i + 2] >> 3);
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
      const most = Math.max(...counts.values());
      const total = Math.ceil(img.data.length / 28);
      assert(
        counts.size > 12 && most / total < 0.97,
        `${name} at ${w}×${h} draws (almost) nothing: ${counts.size} colours, ${((100 * most) / total).toFixed(1)} % one colour`,
      );
      const over = await life.driver.value(OVER_EDGE);
      assert(over.length === 0, `${name} at ${w}×${h} draws over the window's edge: ${over.join("; ")}`);
    }
  } finally {
    await resize(life, 1400, 900);
  }
}

// ------------------------------------------------------------------ reading what shows and what is on disk

const readJson = (file) => JSON.parse(fs.readFileSync(file, "utf8"));
const projectFile = (id, name = "project.json") => path.join(projectsDir, id, name);
function savedProject(id) {
  try {
    return readJson(projectFile(id));
  } catch {
    return null;
  }
}
/** Waits until the saved project satisfies `test`; gives it. */
const savedWhen = (id, what, test, timeoutMs = 15000) =>
  waitFor(
    `the saved project with ${what}`,
    () => {
      const p = savedProject(id);
      return p && test(p) ? p : null;
    },
    timeoutMs,
  );

async function toast(life, text, timeoutMs = 20000) {
  try {
    return await life.kit.waitForText(text, { within: ".toast-host", timeoutMs });
  } catch (e) {
    const shown = await life.driver
      .value(`return document.querySelector(".toast-host")?.innerText ?? "no toasts";`)
      .catch(() => "?");
    throw new Error(`${e.message}; the toasts say: ${shown}`);
  }
}
const dismissToasts = (life) =>
  life.driver.value(`document.querySelectorAll(".toast__close").forEach((b) => b.click());`);
const chips = (life) =>
  life.driver.value(`return [...document.querySelectorAll(".caption-row .word-chip")].map((c) => c.innerText.trim());`);
const present = (life, selector) => life.driver.value(`return !!document.querySelector(args[0]);`, selector);
const railTab = (life) =>
  life.driver.value(`return document.querySelector(".rail__item--active")?.dataset.tab ?? null;`);
/** A sidebar entry, leaving the editor first as a person does. */
async function sidebar(life, route) {
  if (!(await present(life, ".sidebar")) && (await present(life, '.topbar [aria-label="Back"]')))
    await life.kit.click('.topbar [aria-label="Back"]');
  await life.kit.click(`.sidebar__entry[data-route="${route}"]`);
}

/** Caption pixels on the preview's overlay canvas. */
const overlayDrawn = (life) =>
  life.driver.value(`const c = document.querySelector("canvas.stage__overlay"); if (!c || !c.width) return false;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 16) if (d[i]) return true; return false;`);

// ------------------------------------------------------------------ the road

const clip = path.join(media, "harbour walk.mp4");
makeRoadClip(clip);
const figures = {};
let life = null;
let projectId = null;
/** The word retyped in the editor, and the one made a swear word for the Audio tab's bleep. */
const EDITED = "harbour";
const SWEAR = "shit";
let bleepWord = null;

async function main() {
  life = await launch();
  // The life changes with every restart: the steps read the current one.
  const driver = {
    value: (...a) => life.driver.value(...a),
    call: (...a) => life.driver.call(...a),
    s: (u) => life.driver.s(u),
  };

  await step(
    "first start: the guide shows, Base downloads from the loopback host with a moving bar, and it stays closed after a restart",
    async () => {
      const { kit } = life;
      await kit.find(".guide[role=dialog]", { timeoutMs: 20000 });
      await picture(life, "guide");
      const rail = await kit.findAll(".guide-step");
      await kit.click(rail[3]);
      const row = '.guide-model[data-model="base"]';
      await kit.until("the installed set", () =>
        driver.value(`return !document.querySelector(args[0] + " button.btn").disabled;`, row),
      );
      await kit.notePercents(row);
      await kit.click(`${row} button.btn`);
      const seen = new Set();
      let filmed = false;
      await kit.until(
        "Base installed",
        async () => {
          const t = await kit.text(row);
          const m = /(\d+)%/.exec(t);
          if (m) seen.add(Number(m[1]));
          if (m && Number(m[1]) > 0 && Number(m[1]) < 60 && !filmed) {
            filmed = true;
            await picture(life, "guide-downloading", { sizes: [SIZES[0]] });
          }
          return t.includes("Installed");
        },
        60000,
      );
      for (const p of await kit.percentsSeen()) seen.add(p);
      const between = [...seen].filter((p) => p > 0 && p < 100);
      assert(between.length >= 2, `the bar did not move: ${[...seen].join(", ")}`);
      assert(fs.existsSync(path.join(modelsDir, "ggml-base.bin")), "no Base model in the models folder");
      await kit.click((await kit.findAll(".guide-step"))[5]);
      equal(await kit.text(".guide__nav .btn--accent"), "Start captioning", "the last step's button");
      await kit.click(".guide__nav .btn--accent");
      await kit.until("the guide gone", async () => !(await present(life, ".guide")));
      await quit(life);
      life = await launch();
      await life.kit.find(".sidebar");
      await life.kit.settle();
      assert(!(await present(life, ".guide")), "the guide came back after a restart");
    },
  );

  await step("home: the clip goes in through the real open dialog, driven from outside with xdotool", async () => {
    const { kit } = life;
    await kit.find(".home");
    await picture(life, "home");
    await kit.click(".home-start .btn--accent"); // New project
    await kit.waitForText("Add a video to get started");
    await picture(life, "editor-start");
    await answerNative(life, () => kit.click(".dropzone"), clip);
    await kit.waitForText("harbour walk.mp4", { within: ".staged" });
    const added = Date.now();
    await kit.click(".media-panel__create .btn:enabled");
    await toast(life, /\d+ words ready/, TRANSCRIBE_MS);
    await kit.find(".caption-row .word-chip");
    figures.addedToCaptions = (Date.now() - added) / 1000;
    projectId = await driver.value(`return document.querySelector(".editor")?.dataset.project ?? null;`);
    assert(projectId, "no project id on the editor");
    await savedWhen(projectId, "its words", (p) => p.words.length > 0 && p.videoPath === clip);
  });

  await step("home: a clip dropped on Home through the shell's drop path opens a project on it", async () => {
    const { kit } = life;
    const dropped = path.join(media, "harbour walk second take.mp4");
    fs.copyFileSync(clip, dropped);
    await kit.click('.topbar [aria-label="Back"]');
    await sidebar(life, "overview");
    await kit.find(".home");
    await dismissToasts(life);
    await kit.dropFiles([dropped], ".home");
    // The drop stages the clip on a new project's start card; "Create" waits for its probe.
    await kit.waitForText("harbour walk second take.mp4", { within: ".staged" });
    await kit.click(".media-panel__create .btn:enabled");
    await toast(life, /\d+ words ready/, TRANSCRIBE_MS);
    const id = await life.driver.value(`return document.querySelector(".editor")?.dataset.project ?? null;`);
    assert(id && id !== projectId, `the drop's project ${id}`);
    await savedWhen(id, "the dropped clip", (p) => p.videoPath === dropped && p.words.length > 0);
    await kit.click('.topbar [aria-label="Back"]');
    await sidebar(life, "dashboard");
    await kit.click(`.pcard[data-project-id="${projectId}"] .pcard__thumb`);
    await kit.find(`.editor[data-project="${projectId}"] .caption-row`);
  });

  await step(
    "transcribed locally with Base and voice detection: captions in the panel and on the preview while it plays",
    async () => {
      assert(projectId, "no project");
      const { kit } = life;
      assert(
        pages.requests.includes("ggml-silero-v6.2.0.bin"),
        `the voice detector was not fetched: ${pages.requests.join(", ")}`,
      );
      assert(fs.existsSync(path.join(modelsDir, "ggml-silero-v6.2.0.bin")), "no voice detector in the models folder");
      const shown = await chips(life);
      const saved = savedProject(projectId).words;
      equal(
        shown,
        saved.map((w) => w.text.trim()),
        "the panel's words against the saved words",
      );
      assert(saved.length >= 3, `only ${saved.length} words`);
      await dismissToasts(life);
      await kit.click(".tl-btn--play");
      const times = [];
      await kit.until(
        "the preview playing with captions drawn",
        async () => {
          times.push(await driver.value(`return document.querySelector(".editor video")?.currentTime ?? 0;`));
          return times.length > 2 && times.at(-1) > times[0] + 0.3 && (await overlayDrawn(life));
        },
        20000,
      );
      await kit.click(".tl-btn--play");
      // A pause can fall in the short gap between two captions: play on a moment and pause again.
      for (let tries = 0; ; tries++) {
        await sleep(300);
        if (await overlayDrawn(life)) break;
        assert(tries < 5, "no captions on the paused preview");
        await kit.click(".tl-btn--play");
        await sleep(250);
        await kit.click(".tl-btn--play");
      }
      await picture(life, "editor");
    },
  );

  await step(
    "styling and editing: a template by a click, the size in the inspector, a word retyped, Ctrl+Z and Ctrl+Y",
    async () => {
      assert(projectId, "no project");
      const { kit } = life;
      await kit.click(`${await showCard(kit, life.driver, "Block Party", { within: ".editor__right" })} .tcard`);
      await savedWhen(
        projectId,
        "the template",
        (p) => p.style?.font_name === "Sigmar One" && p.style?.caption_layout === "word_stack",
      );
      await picture(life, "gallery");
      await kit.click(".editor__right .rpanel__tab:nth-child(2)");
      const size = '.editor__right .insp-quick input[aria-label="Size"]';
      await kit.find(size);
      const before = Number(await driver.value(`return document.querySelector(args[0]).value;`, size));
      // A press a little right of the thumb, then the arrow keys, as a person nudges a slider.
      const r = await kit.rect(size);
      const range = await driver.value(
        `const i = document.querySelector(args[0]); return [Number(i.min), Number(i.max)];`,
        size,
      );
      const at = (before - range[0]) / (range[1] - range[0]) + 0.04;
      await kit.click({ x: Math.round(r.x + 8 + at * (r.width - 16)), y: Math.round(r.y + r.height / 2) });
      await kit.press("ArrowRight", "ArrowRight", "ArrowRight");
      const after = Number(await driver.value(`return document.querySelector(args[0]).value;`, size));
      assert(after !== before, `the size stayed ${before}`);
      await savedWhen(projectId, `size ${after}`, (p) => p.style?.font_size === after);
      await picture(life, "inspector");
      await kit.click(".editor__right .rpanel__tab:nth-child(1)");

      await kit.click('.rail__item[data-tab="text"]');
      const original = (await chips(life))[1];
      await wordInView(life, 1);
      await kit.doubleClick('.caption-row .word-chip[data-word="1"]');
      await kit.find(".caption-row__edit");
      await kit.press("Control+a");
      await kit.type(".caption-row__edit", EDITED);
      await kit.press("Enter");
      await kit.until("the retyped word", async () => (await chips(life))[1] === EDITED);
      await savedWhen(projectId, "the retyped word", (p) => p.words[1].text === EDITED);
      // Back in the page, away from any text field.
      await kit.click(".editor__panel .panel-head__title");
      await kit.press("Control+z");
      await kit.until("the word back after Ctrl+Z", async () => (await chips(life))[1] === original);
      await kit.press("Control+y");
      await kit.until("the retyped word again after Ctrl+Y", async () => (await chips(life))[1] === EDITED);
      await savedWhen(projectId, "the retyped word after the redo", (p) => p.words[1].text === EDITED);
      // The timeline with a caption chosen on it.
      await kit.click('.timeline [data-caption="0"] .clip__text');
      await picture(life, "timeline");
    },
  );

  await step("the palette: Ctrl+K opens it over the editor and Escape closes it", async () => {
    const { kit } = life;
    await kit.click(".editor__panel .panel-head__title");
    await kit.press("Control+k");
    const palette = '.palette[role=dialog][aria-label="Command palette"]';
    await kit.find(palette, { timeoutMs: 5000 });
    await kit.until("the palette's search field focused", () =>
      kit.focused(`${palette} [aria-label="Search commands"]`),
    );
    await kit.find(`${palette} [role=option]`);
    await picture(life, "palette");
    await kit.press("Escape");
    await kit.until("the palette closed", async () => !(await present(life, palette)));
  });

  await step("the Audio tab: find the pause and cut it; a swear word bleeped, marked on the timeline", async () => {
    assert(projectId, "no project");
    const { kit } = life;
    await kit.click('.rail__item[data-tab="audio"]');
    await kit.settle();
    await kit.find(".audio-panel");
    await picture(life, "audio");
    await kit.click(await findButton(life, ".audio-panel", "Find pauses"));
    const cut = await kit.until(
      "the pause found",
      () => findButton(life, ".audio-panel", /^Cut \d+ pauses? · /),
      60000,
    );
    await kit.click(cut);
    const saved = await savedWhen(projectId, "the cut", (p) => Array.isArray(p.cuts) && p.cuts.length > 0);
    // The generated model puts words where it decodes, some of them in the
    // pause, and time under a word is never cut: the cut is the pause's free part.
    // The clip's silent tail after the speech is a pause too.
    const covered = saved.cuts.reduce(
      (s, c) => s + Math.max(0, Math.min(c.end, PAUSE.end) - Math.max(c.start, PAUSE.start)),
      0,
    );
    assert(covered > 0.3, `the cuts miss the pause: ${JSON.stringify(saved.cuts)}`);
    assert(
      saved.cuts.every((c) => saved.words.every((w) => w.end <= c.start + 0.01 || w.start >= c.end - 0.01)),
      `a cut over a word: ${JSON.stringify(saved.cuts)}`,
    );
    await kit.find(".timeline__cuts");

    // A word retyped as a swear word, then bleeps on.
    await kit.click('.rail__item[data-tab="text"]');
    const last = (await chips(life)).length - 1;
    await wordInView(life, last);
    await kit.doubleClick(`.caption-row .word-chip[data-word="${last}"]`);
    await kit.find(".caption-row__edit");
    await kit.press("Control+a");
    await kit.type(".caption-row__edit", SWEAR);
    await kit.press("Enter");
    await savedWhen(projectId, "the swear word", (p) => p.words[last].text === SWEAR);
    await kit.click('.rail__item[data-tab="audio"]');
    await kit.click('.audio-panel [role=switch][aria-label="Bleep swear words"]');
    await kit.waitForText("1 swear word bleeped, marked on the timeline.", { within: ".audio-panel" });
    await kit.find(".timeline__bleep");
    bleepWord = savedProject(projectId).words[last];
    await savedWhen(projectId, "bleeps on", (p) => p.audio?.bleep === true);
  });

  await step("export: an MP4 with burned-in captions through the sheet and the real save dialog", async () => {
    assert(projectId, "no project");
    const { kit } = life;
    await dismissToasts(life);
    await kit.click(".topbar__export");
    await kit.click('.export-sheet .sheet-row[data-value="source"]');
    await kit.click('.export-sheet .sheet-row[data-value="mp4"]');
    const target = path.join(out, "harbour walk captioned.mp4");
    let started = 0;
    await answerNative(
      life,
      async () => {
        await kit.click(".export-sheet__go");
        started = Date.now();
      },
      target,
    );
    await kit.find(".export-modal--rendering, .export-modal--done", { timeoutMs: 20000 });
    if (await present(life, ".export-modal--rendering"))
      await picture(life, "export-rendering", { sizes: [SIZES[0]] }).catch((e) => console.log(`note: ${e.message}`));
    await kit.find(".export-modal--done", { timeoutMs: EXPORT_MS });
    await kit.waitForText("Export complete", { within: ".export-modal" });
    figures.exportSeconds = (Date.now() - started) / 1000;
    await picture(life, "export-done");
    await kit.press("Escape");
    await kit.until("the dialog closed", async () => !(await present(life, ".export-modal")));

    const j = probeFile(target);
    const v = j.streams.find((s) => s.codec_type === "video");
    const seconds = 8 - cutBefore(8);
    equal([v.codec_name, v.width, v.height], ["h264", 1280, 720], "video stream");
    assert(
      Math.abs(Number(v.nb_read_frames) - Math.round(seconds * 30)) <= 1,
      `${v.nb_read_frames} frames for ${seconds.toFixed(2)} s`,
    );
    assert(
      j.streams.some((s) => s.codec_type === "audio"),
      "no sound",
    );
    assert(bleepWord, "no word was bleeped on the Audio tab, so the export has no bleep to hear");
    // The swear word lies after the pause: on the cut timeline it moves back by the cut.
    const at = bleepWord.start - cutBefore(bleepWord.start);
    const span = Math.max(0.08, bleepWord.end - bleepWord.start);
    const pcm = pcmOf(target, at + span * 0.25, span * 0.5);
    const tone = goertzel(pcm, 16000, 1000);
    const other = goertzel(pcm, 16000, 700);
    assert(
      tone > 0.2 && tone > 8 * other,
      `no 1000 Hz tone over the swear word: ${tone.toFixed(3)} against ${other.toFixed(3)}`,
    );
  });

  await step("export: a transparent ProRes layer and an SRT through the sheet; pixels and cues checked", async () => {
    assert(projectId, "no project");
    const { kit } = life;
    const layer = path.join(out, "harbour layer.mov");
    const answer = await kit.answerDialog("save", layer);
    await kit.click(".topbar__export");
    await kit.click('.export-sheet .sheet-row[data-value="prores"]');
    await kit.click(".export-sheet__go");
    await answer.asked();
    await kit.find(".export-modal--done", { timeoutMs: EXPORT_MS });
    await kit.press("Escape");
    await kit.until("the dialog closed", async () => !(await present(life, ".export-modal")));
    const j = probeFile(layer);
    const v = j.streams.find((s) => s.codec_type === "video");
    equal(
      [v.pix_fmt, v.width, v.height, j.streams.filter((s) => s.codec_type === "audio").length],
      ["yuva444p12le", 1280, 720, 0],
      "layer stream",
    );

    // A caption time before the pause: the source and both exports share the frame there.
    const words = savedProject(projectId).words;
    const w = words.find((x) => x.end < PAUSE.start && x.end - x.start > 0.15) ?? words[0];
    const n = Math.round(((w.start + w.end) / 2) * 30);
    const alpha = frameRgba(layer, n, null, 1280, 720);
    const opaque = boxOf(1280, 720, (i) => alpha[i + 3] > 0);
    assert(opaque, `no caption in the layer at frame ${n}`);
    let solid = 0;
    for (let i = 3; i < alpha.length; i += 4) if (alpha[i] === 255) solid++;
    assert(solid > 50, `no opaque glyph pixels in the layer (${solid})`);
    equal([alpha[3], alpha[(1280 - 1) * 4 + 3], alpha[(720 - 1) * 1280 * 4 + 3]], [0, 0, 0], "alpha in the corners");
    const burned = frameRgba(path.join(out, "harbour walk captioned.mp4"), n, null, 1280, 720);
    const source = frameRgba(clip, n, null, 1280, 720);
    const differs = (i) =>
      Math.abs(burned[i] - source[i]) +
        Math.abs(burned[i + 1] - source[i + 1]) +
        Math.abs(burned[i + 2] - source[i + 2]) >
      60;
    const grown = { x: opaque.x - 6, y: opaque.y - 6, w: opaque.w + 12, h: opaque.h + 12 };
    let inside = 0;
    let outside = 0;
    for (let y = 0; y < 720; y++) {
      for (let x = 0; x < 1280; x++) {
        if (!differs((y * 1280 + x) * 4)) continue;
        if (x >= grown.x && x < grown.x + grown.w && y >= grown.y && y < grown.y + grown.h) inside++;
        else outside++;
      }
    }
    assert(inside > 200, `the MP4 does not differ from the source inside the caption (${inside} pixels)`);
    assert(
      outside < 20,
      `the MP4 differs from the source outside the caption: ${outside} pixels (caption ${JSON.stringify(opaque)})`,
    );

    // The SRT.
    const srt = path.join(out, "harbour walk.srt");
    const subs = await kit.answerDialog("save", srt);
    await kit.click(".topbar__export");
    await kit.click(".export-sheet__tab:nth-of-type(2)");
    await kit.click('.export-sheet .sheet-row[data-value="srt"]');
    await subs.asked();
    await toast(life, `Subtitles saved to ${srt}`);
    const text = fs.readFileSync(srt, "utf8");
    assert(text.includes(EDITED), `the SRT lacks the edited word:\n${text}`);
    const cues = [...text.matchAll(/(\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d)/g)].map((m) => [
      Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) + Number(m[4]) / 1000,
      Number(m[5]) * 3600 + Number(m[6]) * 60 + Number(m[7]) + Number(m[8]) / 1000,
    ]);
    assert(cues.length > 0, `no cues:\n${text}`);
    const end = 8 - cutBefore(8);
    assert(
      cues.every(([a, b]) => a < b && b <= end + 0.05),
      `cue times past the cut clip's ${end} s: ${JSON.stringify(cues)}`,
    );
    const lastWord = savedProject(projectId).words.at(-1);
    assert(
      Math.abs(cues.at(-1)[1] - (lastWord.end - cutBefore(lastWord.end))) < 0.05,
      `the last cue does not skip the cut: ${JSON.stringify(cues.at(-1))} for a word ending at ${lastWord.end}`,
    );
  });

  await step(
    "projects: the project is listed with its thumbnail; after a restart it reopens with words, template, cut and tab",
    async () => {
      assert(projectId, "no project");
      const tab = await railTab(life);
      const { words: savedWords, style, cuts } = savedProject(projectId);
      const words = savedWords.map((w) => w.text);
      assert(cuts?.length > 0, "no cut saved to reopen with");
      await life.kit.click('.topbar [aria-label="Back"]');
      await quit(life);
      life = await launch();
      const { kit } = life;
      await sidebar(life, "dashboard");
      const card = `.pcard[data-project-id="${projectId}"]`;
      await kit.find(card);
      await kit.until(
        "the thumbnail loaded",
        () =>
          life.driver.value(
            `const i = document.querySelector(args[0] + " .pcard__thumb img"); return !!i && i.complete && i.naturalWidth > 0;`,
            card,
          ),
        15000,
      );
      await picture(life, "projects");
      await kit.click(`${card} .pcard__thumb`);
      await kit.find(`.editor[data-project="${projectId}"]`);
      await kit.until("the tab as it was left", async () => (await railTab(life)) === tab);
      await kit.click('.rail__item[data-tab="text"]');
      await kit.until(
        "the words",
        async () => JSON.stringify(await chips(life)) === JSON.stringify(words.map((w) => w.trim())),
      );
      // The look as it was left: the template's font and the changed size, in the inspector.
      await kit.click(".editor__right .rpanel__tab:nth-child(2)");
      const look = await kit.until("the inspector's font and size", () =>
        life.driver.value(
          `const f = document.querySelector('.editor__right .insp-quick select[aria-label="Font"]'), z = document.querySelector('.editor__right .insp-quick input[aria-label="Size"]');
       return f && z ? [f.value, Number(z.value)] : null;`,
        ),
      );
      equal(look, ["Sigmar One", style.font_size], "font and size after reopening");
      await kit.click(".editor__right .rpanel__tab:nth-child(1)");
      await kit.find(".timeline__cuts");
      await life.kit.click('.topbar [aria-label="Back"]');
      await kit.find(".sidebar");
    },
  );

  await step("batch: opened from the sidebar and left again", async () => {
    const { kit } = life;
    await sidebar(life, "batch");
    await kit.settle();
    const drawn = await life.driver.value(
      `const b = document.querySelector(".batch__head"); return !!b && b.getBoundingClientRect().height > 0;`,
    );
    if (!drawn) {
      // Nothing to press to leave it: start again, as a person would, so the rest of the road runs.
      await quit(life);
      life = await launch();
      throw new Error("the batch page shows nothing");
    }
    await kit.waitForText("Caption and export many files with one set of settings", { within: ".batch__head" });
    await picture(life, "batch");
    await kit.click(".batch__back");
    await kit.find(".sidebar");
  });

  await step("settings: the page draws inside the window at both sizes", async () => {
    const { kit } = life;
    await sidebar(life, "settings");
    await kit.find("[data-section=about]");
    await picture(life, "settings");
    await sidebar(life, "overview");
  });

  await quit(life);
  life = null;

  await crashSave();
  await crashExport();
  await crashDownload();

  await step("the contact sheet of all 128 templates", async () => {
    life = await launch();
    const file = await writeTemplateSheet(life.driver, {
      app: APP,
      root,
      file: path.join(screensDir, "templates.png"),
    });
    const img = decodePng(file);
    assert(img.width > 1000 && img.height > 1000, `sheet ${img.width}×${img.height}`);
    await quit(life);
    life = null;
  });

  figures.peakKib = peakKib;
  if (BENCH) await bench();
}

/** How much of the source before `t` the saved cuts take out. */
function cutBefore(t) {
  const p = savedProject(projectId);
  return (p?.cuts ?? []).reduce((s, c) => s + Math.max(0, Math.min(c.end, t) - c.start), 0);
}

/**
 * Wheels the captions panel until word `i`'s chip shows. When the open Text &
 * timing card leaves the list no room, the card is collapsed first, as a
 * person does to reach the list.
 */
async function wordInView(life, i) {
  const chip = `.caption-row .word-chip[data-word="${i}"]`;
  const reachable = () =>
    life.driver.value(
      `const p = document.querySelector(".editor__panel .panel-body").getBoundingClientRect();
      const r = document.querySelector(args[0])?.getBoundingClientRect(); return !!r && r.top >= p.top && r.bottom <= p.bottom;`,
      chip,
    );
  if (!(await reachable()) && (await present(life, '[aria-label="Collapse caption settings"]'))) {
    const [list, panel] = await life.driver
      .value(`return [document.querySelector(".caption-list").getBoundingClientRect().top,
      document.querySelector(".editor__panel .panel-body").getBoundingClientRect().bottom].map(Math.round);`);
    console.log(
      `note: the caption list starts at ${list} px, the panel ends at ${panel} px: collapsing the Text & timing card`,
    );
    await life.kit.click('[aria-label="Collapse caption settings"]');
  }
  await wheelTo(life.kit, life.driver, ".editor__panel .panel-body", chip);
}

/** A button whose text is `label` (a text or a RegExp) inside `within`. */
async function findButton(life, within, label) {
  const all = await life.kit.findAll(`${within} button`);
  for (const b of all) {
    const t = (await life.driver.value(`return args[0].innerText.trim();`, b)) ?? "";
    if (label instanceof RegExp ? label.test(t) : t === label) return b;
  }
  return null;
}

// ------------------------------------------------------------------ crashes

/** A 20,000-word project over the road's clip, written through the backend as the editor writes it. The words
 * come at a speaking pace (two hours of talk), as a long transcript does, not packed into the clip's 8 s. */
async function seedLargeProject(l, id) {
  await l.driver.value(
    `const [id, clip] = args;
     const B = window.morvelaBridge;
     const info = await B.invoke("get_video_info", { path: clip });
     const text = "every moment of the long talk counts so keep going".split(" ");
     const words = Array.from({ length: 20000 }, (_, i) => ({ text: text[i % text.length], start: i * 0.36, end: i * 0.36 + 0.3, confidence: 1 }));
     const now = new Date().toISOString();
     const meta = { version: 1, id, name: "Long talk", createdAt: now, updatedAt: now, videoPath: clip, videoFilename: info.filename,
       durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language: "en", hasTranslation: false, exportedAt: null };
     await B.invoke("write_project", { id, meta, data: { version: 1, id, videoPath: clip, videoInfo: info, words, style: {} } });
     return null;`,
    id,
    clip,
  );
}

async function crashSave() {
  const id = "p-road-long";
  let landed = 0;
  let selfEnded = 0;
  const names = ["Long talk"];
  await step(
    "crash during a save: a 20,000-word project killed as its temporary file appears reads back whole",
    async () => {
      let l = await launch();
      await seedLargeProject(l, id);
      await l.driver.value(`await window.morvelaShell.projects.reload(); return null;`);
      const dir = path.join(projectsDir, id);
      for (let attempt = 1; attempt <= 5 && landed < 2; attempt++) {
        const name = `Long talk ${attempt}`;
        console.log(`note: save crash, attempt ${attempt}`);
        // Whatever opening writes is done first: the kill belongs to the edit's save.
        let lastChange = Date.now();
        let armed = false;
        let sawTemp = false;
        const watcher = fs.watch(dir, () => {
          lastChange = Date.now();
        });
        try {
          await sidebar(l, "dashboard");
          await l.kit.click(`.pcard[data-project-id="${id}"] .pcard__thumb`);
          await l.kit.find(`.editor[data-project="${id}"] .topbar__name`, { timeoutMs: 30000 });
          await waitFor("the project folder quiet for 2.5 s", () => Date.now() - lastChange > 2500, 20000);
          // Drawing 20,000 words can hold a loaded machine's page for a while.
          await waitFor("the page answering", () => l.driver.value(`return true;`), 90000);
        } catch (e) {
          watcher.close();
          // Seen once under heavy load: the application's session ended while it opened the
          // project, with nothing killed. Said, and tried once more; twice fails the step.
          if (alive(l.pid) || ++selfEnded > 1) throw e;
          console.log(`note: the application ended by itself while opening the 20,000-word project: ${e.message}`);
          await buried(l);
          l = await launch();
          continue;
        }
        watcher.close();
        const killer = fs.watch(dir, (event, file) => {
          if (armed && !sawTemp && file && file.endsWith(".tmp")) {
            sawTemp = true;
            crash(l);
          }
        });
        armed = true;
        names.push(name);
        try {
          // A press at the field's centre: on a loaded machine the page can take longer than
          // WebDriver's element click waits to answer with 20,000 words drawn.
          const r = await l.kit.rect(".topbar__name");
          await l.kit.click({ x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }).catch((e) => {
            if (!/timeout/i.test(String(e))) throw e;
          });
          await waitFor("the name field focused", () => l.kit.focused(".topbar__name"), 90000);
          await l.kit.press("Control+a");
          await l.kit.type(".topbar__name", name);
          await l.kit.press("Enter");
        } catch (e) {
          // A save of the name typed so far can come first, and the kill with it.
          if (!sawTemp) throw e;
        }
        try {
          await waitFor("the save's temporary file", () => sawTemp, 20000);
        } finally {
          killer.close();
        }
        const leftOver = fs.readdirSync(dir).filter((f) => f.endsWith(".tmp"));
        if (leftOver.length) landed++;
        await buried(l);
        // What reached the disk: both documents whole, the name from before or after the edit.
        const data = readJson(projectFile(id));
        const meta = readJson(projectFile(id, "meta.json"));
        equal(data.words.length, 20000, "words read back");
        // Before the edit, after it, or part way through typing it.
        assert(meta.name && names.some((n) => n.startsWith(meta.name)), `meta name ${meta.name}`);
        l = await launch();
        const listed = await l.driver.value(
          `return (await window.morvelaBridge.invoke("list_projects")).filter((p) => p.id === args[0]).length;`,
          id,
        );
        equal(listed, 1, "the project listed once");
        await sidebar(l, "dashboard");
        await l.kit.find(`.pcard[data-project-id="${id}"]`);
        const all = await l.driver.value(`return (await window.morvelaBridge.invoke("list_projects")).length;`);
        await l.kit.until(
          "a card for each listed project",
          async () => (await l.driver.value(`return document.querySelectorAll(".pcard").length;`)) === all,
        );
      }
      assert(landed >= 1, "no kill landed while the temporary file existed");
      await quit(l);
    },
  );
  console.log(`note: ${landed} kill(s) landed while the temporary file existed`);
}

async function crashExport() {
  await step(
    "crash during an export: nothing under the chosen name, the partial file does not disturb the next start, the next export succeeds",
    async () => {
      assert(projectId, "no project");
      let l = await launch();
      const target = path.join(out, "crash take.mp4");
      const openRoad = async () => {
        await sidebar(l, "dashboard");
        await l.kit.click(`.pcard[data-project-id="${projectId}"] .pcard__thumb`);
        await l.kit.find(`.editor[data-project="${projectId}"] .topbar__export:not([disabled])`, { timeoutMs: 30000 });
      };
      const exportTo = async () => {
        const answer = await l.kit.answerDialog("save", target);
        await l.kit.click(".topbar__export");
        await l.kit.click('.export-sheet .sheet-row[data-value="mp4"]');
        await l.kit.click(".export-sheet__go");
        await answer.asked();
      };
      await openRoad();
      const before = fs.readFileSync(projectFile(projectId), "utf8");
      await exportTo();
      await l.kit.find(".export-modal--rendering");
      await waitFor(
        "the export's partial file",
        () => fs.readdirSync(out).some((f) => f.startsWith("crash take") && f.includes(".part")),
        30000,
      );
      // Killed as soon as the partial file shows: a short export can end while pictures are taken.
      const still = await present(l, ".export-modal--rendering");
      crash(l);
      await buried(l);
      assert(still, "the export finished before the kill");
      assert(!fs.existsSync(target), "a file under the export's chosen name");
      const leftovers = fs.readdirSync(out).filter((f) => f.includes(".part") || f.endsWith(".ffgraph"));
      console.log(`note: left by the killed export: ${leftovers.join(", ") || "nothing"}`);
      equal(fs.readFileSync(projectFile(projectId), "utf8"), before, "the project after the kill");
      l = await launch();
      await openRoad();
      await exportTo();
      await l.kit.find(".export-modal--done", { timeoutMs: EXPORT_MS });
      const v = probeFile(target).streams.find((s) => s.codec_type === "video");
      equal([v.codec_name, v.width], ["h264", 1280], "the next export");
      const after = fs.readdirSync(out).filter((f) => f.startsWith("crash take") && f !== "crash take.mp4");
      assert(
        after.every((f) => leftovers.includes(f)),
        `new partial files: ${after}`,
      );
      await l.kit.press("Escape");
      await quit(l);
    },
  );
}

async function crashDownload() {
  await step(
    "crash during a model download: no model listed as installed, and the next download succeeds",
    async () => {
      let l = await launch();
      const name = "small";
      const row = `.model-row__text[data-model="${name}"]`;
      const openModels = async () => {
        await sidebar(l, "settings");
        await l.kit.find("[data-section=offline]");
        await wheelTo(l.kit, l.driver, ".settings__scroll", row);
      };
      await openModels();
      const button = () =>
        l.driver.value(
          `return [...document.querySelector(args[0]).closest(".model-row").querySelectorAll("button")].map((b) => b.innerText.trim());`,
          row,
        );
      const download = async () => {
        const b = await l.kit.findAll(`.model-row:has(${row}) button.btn--outline`);
        assert(b.length === 1, `download buttons: ${JSON.stringify(await button())}`);
        await l.kit.click(b[0]);
      };
      await download();
      await l.kit.until(
        "the download under way",
        async () =>
          (await present(l, `.model-row:has(${row}) .model-row__bar`)) &&
          Number(
            await l.driver.value(
              `return Number(document.querySelector(args[0]).getAttribute("aria-valuenow"));`,
              `.model-row:has(${row}) [role=progressbar]`,
            ),
          ) > 0,
        30000,
      );
      crash(l);
      await buried(l);
      assert(!fs.existsSync(path.join(modelsDir, `ggml-${name}.bin`)), "the model file exists after the kill");
      l = await launch();
      const listed = await l.driver.value(
        `return (await window.morvelaBridge.invoke("get_installed_models")).find((m) => m.name === args[0]);`,
        name,
      );
      assert(listed && listed.is_installed === false, `listed as ${JSON.stringify(listed)}`);
      await openModels();
      assert(!(await l.kit.text(row)).includes("Installed"), "the row says Installed");
      await download();
      await l.kit.until("the model installed", async () => (await l.kit.text(row)).includes("Installed"), 60000);
      assert(fs.existsSync(path.join(modelsDir, `ggml-${name}.bin`)), "no model file after the second download");
      await quit(l);
    },
  );
}

// ------------------------------------------------------------------ figures

async function bench() {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  // The same clip and model, the command called alone in a process of its own.
  const invoke = path.join(path.dirname(APP), "morvela-invoke");
  const alone = [];
  for (let i = 0; i < 3; i++) {
    const t0 = Date.now();
    spawnSync(
      invoke,
      ["transcribe_whisper", JSON.stringify({ videoPath: clip, model: "base", language: "auto", translate: false })],
      { env, timeout: 300000 },
    );
    alone.push((Date.now() - t0) / 1000);
  }
  // The backend export fed frames rendered beforehand, of the same project and length.
  const l = await launch();
  let backend = [];
  try {
    const p = savedProject(projectId);
    for (let i = 0; i < 3; i++) {
      backend.push(
        await l.driver.value(
          `const [clip, project, out] = args;
         const X = window.morvelaExport, B = window.morvelaBridge;
         const info = await B.invoke("get_video_info", { path: clip });
         const style = { ...(X.defaultCaptionStyle()), ...project.style };
         const cut = (project.cuts ?? []).reduce((s, c) => s + c.end - c.start, 0);
         const frames = Math.round((info.duration - cut) * info.fps);
         const job = { words: project.words, style, stageWidth: info.width, stageHeight: info.height, width: info.width, height: info.height, scale: 1, fps: info.fps, frames };
         const source = await X.exporterDeps.openSource(job);
         const batches = [];
         for (let upTo = 60; ; ) { const b = await source.batch(upTo); batches.push(b); if (b.to >= frames) break; upTo = b.to + 60; }
         source.close();
         let at = 0;
         const keep = [];
         for (const c of [...(project.cuts ?? [])].sort((a, b) => a.start - b.start)) { if (c.start > at) keep.push([at, c.start]); at = c.end; }
         if (at < info.duration) keep.push([at, info.duration]);
         const t0 = performance.now();
         const id = await B.invoke("export_stream_start", { videoPath: clip, outputPath: out, fps: info.fps, band: source.band, format: "mp4", keep: project.cuts?.length ? keep : null });
         for (const b of batches) await B.invoke("export_stream_frames", b.bytes, { headers: b.deflated ? { "x-job": id, "x-enc": "deflate" } : { "x-job": id } });
         await B.invoke("export_stream_finish", { job: id });
         return (performance.now() - t0) / 1000;`,
          clip,
          p,
          path.join(out, `backend alone ${i}.mp4`),
        ),
      );
    }
  } finally {
    await quit(l);
  }
  const ratio = (a, b) => (a / b).toFixed(2);
  console.log(
    `figure: clip added to captions shown ${figures.addedToCaptions.toFixed(2)} s; transcribe_whisper alone ${median(alone).toFixed(2)} s (median of 3); ratio ${ratio(figures.addedToCaptions, median(alone))} (goal ≤ 1.15)`,
  );
  console.log(
    `figure: export started to "Export complete" ${figures.exportSeconds.toFixed(2)} s; backend fed pre-rendered frames ${median(backend).toFixed(2)} s (median of 3); ratio ${ratio(figures.exportSeconds, median(backend))} (goal ≤ 1.15)`,
  );
  console.log(
    `figure: peak resident memory of the application and its web processes over the road ${(figures.peakKib / 1024).toFixed(0)} MiB`,
  );
}

// ------------------------------------------------------------------ run

const watchdog = setTimeout(() => {
  console.log("FAIL the main road did not finish within 1500 s");
  if (life) crash(life);
  process.exit(1);
}, 1500000);
try {
  await main();
} catch (e) {
  failed++;
  console.log(`FAIL the main road could not run: ${e && e.stack ? e.stack : e}`);
} finally {
  clearTimeout(watchdog);
  if (life) await quit(life).catch(() => {});
  for (const wd of drivers) wd.kill("SIGKILL");
  await pages.close();
  await sleep(500);
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
