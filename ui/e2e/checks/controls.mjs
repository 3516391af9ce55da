// Every control of the editor pressed as a person presses it, with what it
// does seen in the window:
// - one row per action of the editor's registry: set up where the action is
//   enabled, run by each of its keys and once from the command palette, its
//   effect looked at (the preview plays and its time moves, a caption splits or
//   merges, the selection moves, a step is undone, a word turns hero, the theme
//   changes, a file is written…). The table is held against the registry, its
//   key bindings and the shortcut sheet, so an action without a row fails;
// - every item of the timeline's word menu and caption menu, and of the
//   captions panel's word menu, on a word of a caption other than the first;
// - while the replace question is open, the editor's keys change nothing.
// The project's state is read from the page only to see what the keys did.
import fs from "node:fs";
import path from "node:path";
import { dismissToasts, editorDoc, ffmpeg, openStoredProject } from "../editorProject.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const TEXTS = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"];
/**
 * Twelve words end to end from 0.5 s, a second each, in four captions of three
 * (a caption starts at words 3, 6 and 9, so two captions can merge): caption 1
 * holds "four five six" from 3.5 s to 6.5 s, where caption 2 begins. Three
 * seconds a caption: on the timeline fitted to the 20 s clip every word of a
 * clip shows, to be clicked.
 */
const WORDS = TEXTS.map((text, i) => ({
  text,
  start: 0.5 + i,
  end: 1.5 + i,
  confidence: 0.9,
  ...(i > 0 && i % 3 === 0 ? { line_start: true } : {}),
}));
const STYLE = { font_name: "Anton", font_size: 44, outline_size: 3, position: "bottom", words_per_caption: 6 };
const FPS = 30;

/** The physical key and modifiers of a chord as kit.press takes it ("Control+Shift+z", "Shift+,", "?"). */
function chordKey(chord) {
  const parts = chord === "+" ? ["+"] : chord.split("+");
  const main = parts.pop();
  const named = {
    Space: "Space",
    Delete: "Delete",
    Backspace: "Backspace",
    Home: "Home",
    End: "End",
    Escape: "Escape",
    ",": "Comma",
    ".": "Period",
  };
  const code =
    named[main] ?? (main.startsWith("Arrow") ? main : /^[a-z]$/.test(main) ? `Key${main.toUpperCase()}` : null);
  return { code, key: main, ctrl: parts.includes("Control"), shift: parts.includes("Shift") || main === "?" };
}

/** Whether pressing `chord` meets the binding (as the registry matches it: by physical key, or by the character for "?"). */
function pressMeets(chord, b) {
  const k = chordKey(chord);
  // A binding's keys left out arrive as null from the page.
  if (b.code != null && b.code !== k.code) return false;
  if (b.key != null && b.key !== k.key) return false;
  if (Boolean(b.ctrl) !== k.ctrl) return false;
  return b.shift == null || b.shift === k.shift;
}

export default async function controlsChecks({
  driver,
  kit: k,
  check,
  assert,
  equal,
  waitFor,
  root,
  env,
  installTestModels,
}) {
  const media = path.join(root, "controls media");
  fs.mkdirSync(media, { recursive: true });
  const clip = path.join(media, "count.mp4");
  const other = path.join(media, "other take.mp4");
  for (const file of [clip, other]) {
    // 20 s: a play started by a key is still playing when a slow machine looks.
    ffmpeg([
      "-f",
      "lavfi",
      "-i",
      `testsrc=size=320x240:rate=${FPS}:duration=20`,
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=20",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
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
  installTestModels("tiny");
  const data = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const shell = (body, ...args) => driver.value(body, ...args);
  await shell(`window.morvelaShell.settings.updateSettings(args[0]); return null;`, {
    source: "whisper",
    whisperModel: "tiny",
    autoTranscribe: false,
    autosave: true,
  });
  await shell(`window.morvelaShell.navigate("overview"); return null;`);

  // ---------------------------------------------------------------- reading what shows

  /** The preview, the clock, the clips and the rail, as the window shows them. */
  const look = () =>
    shell(`const v = document.querySelector(".editor .stage__video");
      const clips = [...document.querySelectorAll(".editor .clip")].map((c) => ({
        words: [...c.querySelectorAll(".clip__word")].map((w) => w.textContent),
        hero: [...c.querySelectorAll(".clip__word--hero")].map((w) => w.textContent),
        breaks: [...c.querySelectorAll(".clip__break")].map((b) => b.nextElementSibling?.textContent ?? ""),
        selected: c.classList.contains("clip--selected"),
      }));
      return {
        t: v ? v.currentTime : null,
        paused: v ? v.paused : null,
        duration: v ? v.duration : null,
        clock: document.querySelector(".editor [data-clock]")?.textContent ?? null,
        play: document.querySelector(".editor .tl-btn--play")?.getAttribute("aria-label") ?? null,
        clips,
        texts: clips.map((c) => c.words.join(" ")),
        hero: clips.flatMap((c) => c.hero),
        selected: clips.findIndex((c) => c.selected),
        tab: document.querySelector(".rail__item--active")?.dataset.tab ?? null,
        theme: document.documentElement.getAttribute("data-theme"),
        save: document.querySelector(".topbar__save")?.innerText ?? null,
      };`);
  const ORIGINAL = ["one two three", "four five six", "seven eight nine", "ten eleven twelve"];
  const undoLabel = () => shell(`return window.morvelaShell.editor.history.undoLabel();`);
  const toast = (text, timeoutMs) => k.toast(text, { timeoutMs });
  const gone = (selector) => k.until(`${selector} gone`, async () => (await k.findAll(selector)).length === 0, 5000);
  const near = (a, b, what, within = 0.02) => assert(Math.abs(a - b) <= within, `${what}: ${a} is not ${b}`);
  /** The preview stands: paused, its time not moving. */
  const standing = async () => {
    const a = await k.until(
      "the preview paused",
      async () => {
        const l = await look();
        return l.paused && l;
      },
      5000,
    );
    await sleep(250);
    near((await look()).t, a.t, "the time while paused", 0.001);
    return a;
  };
  const playing = (from) =>
    k.until(
      "the preview playing and its time moving",
      async () => {
        const l = await look();
        return !l.paused && l.play === "Pause" && l.t > from + 0.15 && l;
      },
      15000,
    );
  const seekedTo = (t) => k.until(`the preview at ${t} s`, async () => Math.abs((await look()).t - t) < 0.02, 5000);

  // ---------------------------------------------------------------- a person's moves

  /** Nothing focused: the keys go to the editor's own handler. */
  const blur = () =>
    shell(
      `document.activeElement && document.activeElement !== document.body && document.activeElement.blur(); return null;`,
    );
  const press = async (chord) => {
    await blur();
    await k.press(chord);
  };
  /** A word on the timeline: the playhead goes to its start and its caption is selected. */
  const clickWord = async (i) => {
    await k.click(`.editor .clip__word[data-word="${i}"]`);
    await seekedTo(WORDS[i].start);
  };
  const undoButton = async () => {
    const label = await undoLabel();
    await k.click('.topbar button[aria-label="Undo"]');
    await toast(`Undo: ${label}`);
    await dismissToasts(driver);
  };
  const pauseIfPlaying = async () => {
    // By the video itself: the button's label follows it a render later.
    if ((await look()).paused === false) await k.click(".editor .tl-btn--play");
    await standing();
  };
  const railTab = async (tab) => {
    await k.click(`.rail__item[data-tab="${tab}"]`);
    await k.find(`.rail__item--active[data-tab="${tab}"]`);
  };
  /** Ctrl+K, the row's label as it reads now typed, the row clicked; the palette closes first. */
  const fromPalette = async (id) => {
    await press("Control+k");
    await k.find(".palette");
    const label = await shell(
      `return document.querySelector("#palette-" + CSS.escape(args[0]) + " .palette__label")?.textContent ?? null;`,
      id,
    );
    assert(label, `the palette lists no row ${id}`);
    await k.type('input[aria-label="Search commands"]', label.replace(/…/g, ""));
    const row = `#palette-${id}`;
    await k.until(`${id} listed and enabled`, () =>
      shell(
        `const r = document.getElementById(args[0]); return !!r && r.getAttribute("aria-disabled") !== "true";`,
        `palette-${id}`,
      ),
    );
    await k.click(row);
    await gone(".palette");
  };
  const projectFile = path.join(data, "projects", "p-controls", "project.json");

  // ---------------------------------------------------------------- the table

  /**
   * One row per registered action: `sheet` the shortcut sheet's keys it
   * answers for, `keys` the chords pressed, `palette` whether the palette also
   * runs it once; `setup` brings the editor where the action is enabled,
   * `verify` looks at its effect (given what `setup` gave and how it ran),
   * `after` puts the project back.
   */
  const ROWS = [
    {
      id: "play",
      sheet: "Space or K",
      keys: ["Space", "k"],
      palette: true,
      setup: async () => {
        await clickWord(0);
        return standing();
      },
      // The same way again pauses it.
      verify: async (at, { again }) => {
        const moving = await playing(at.t);
        await k.until("the clock moving", async () => (await look()).clock !== at.clock);
        await again();
        const stopped = await standing();
        assert(stopped.t >= moving.t, "paused where it had got to");
        // The button follows the video's pause event, a render later.
        await k.until("the timeline's button saying Play", async () => (await look()).play === "Play", 5000);
      },
    },
    {
      id: "load",
      palette: true,
      setup: async () => k.answerDialog("open", other),
      verify: async (dialog) => {
        const asked = await dialog.asked();
        assert(
          asked.filters.some((f) => f.extensions.includes("mp4")),
          `the open dialog asks for media: ${JSON.stringify(asked.filters)}`,
        );
        await k.waitForText('Replace the media with "other take.mp4"?', { within: ".confirm" });
        await k.click(".confirm__cancel");
        await gone(".confirm");
        equal((await look()).texts, ORIGINAL, "the captions kept");
      },
    },
    {
      id: "export",
      sheet: "Ctrl+E",
      keys: ["Control+e"],
      palette: true,
      setup: async () => k.answerDialog("save", null),
      verify: async (dialog) => {
        const asked = await dialog.asked();
        assert(
          /^Export /.test(asked.title) && asked.defaultPath.endsWith(".mp4"),
          `the export's save dialog: ${JSON.stringify(asked)}`,
        );
      },
    },
    ...[
      [
        "srt",
        "Ctrl+Shift+S",
        ["Control+Shift+s"],
        (t) => /^1\r?\n00:00:00,500 --> /.test(t) && /four five six/i.test(t),
      ],
      ["vtt", undefined, [], (t) => t.startsWith("WEBVTT") && /four five six/i.test(t)],
      ["ass", undefined, [], (t) => t.includes("[Script Info]") && t.includes("Dialogue:")],
      ["txt", undefined, [], (t) => /one two three/i.test(t) && !t.includes("-->")],
    ].map(([format, sheet, keys, written]) => ({
      id: `subs-${format}`,
      sheet,
      keys,
      palette: true,
      setup: async (how) => {
        const file = path.join(media, `count ${how.replace(/\W+/g, "-")}.${format}`);
        fs.rmSync(file, { force: true });
        return { file, dialog: await k.answerDialog("save", file) };
      },
      verify: async ({ file, dialog }) => {
        equal(path.extname((await dialog.asked()).defaultPath), `.${format}`, "the proposed name's extension");
        await waitFor(`the ${format} file`, () => fs.existsSync(file) && written(fs.readFileSync(file, "utf8")), 10000);
      },
    })),
    {
      id: "undo",
      sheet: "Ctrl+Z",
      keys: ["Control+z"],
      palette: true,
      setup: async () => {
        await clickWord(4);
        await k.click(
          await k.until("the Split tool", () =>
            shell(
              `return [...document.querySelectorAll(".tl-tool")].find((b) => b.textContent.startsWith("Split")) ?? null;`,
            ),
          ),
        );
        await k.until("the split", async () => (await look()).clips.length === 5);
      },
      verify: async () => {
        await toast("Undo: Split caption");
        equal((await look()).texts, ORIGINAL, "the captions after the undo");
      },
    },
    {
      id: "redo",
      sheet: "Ctrl+Y",
      keys: ["Control+y", "Control+Shift+z"],
      palette: true,
      setup: async () => {
        await clickWord(4);
        await k.click(
          await shell(
            `return [...document.querySelectorAll(".tl-tool")].find((b) => b.textContent.startsWith("Split"));`,
          ),
        );
        await k.until("the split", async () => (await look()).clips.length === 5);
        await undoButton();
      },
      verify: async () => {
        await toast("Redo: Split caption");
        equal(
          (await look()).texts,
          ["one two three", "four", "five six", "seven eight nine", "ten eleven twelve"],
          "the captions after the redo",
        );
      },
      after: undoButton,
    },
    {
      id: "split",
      sheet: "S",
      keys: ["s"],
      palette: true,
      setup: () => clickWord(4),
      verify: async () => {
        const l = await k.until("five captions", async () => {
          const l = await look();
          return l.clips.length === 5 && l;
        });
        equal(
          l.texts,
          ["one two three", "four", "five six", "seven eight nine", "ten eleven twelve"],
          "split before the word at the playhead",
        );
        equal(l.selected, 2, "the second half selected");
      },
      after: undoButton,
    },
    {
      id: "merge",
      sheet: "M",
      keys: ["m"],
      palette: true,
      setup: () => clickWord(3),
      verify: async () => {
        const l = await k.until("three captions", async () => {
          const l = await look();
          return l.clips.length === 3 && l;
        });
        equal(
          l.texts,
          ["one two three", "four five six seven eight nine", "ten eleven twelve"],
          "the selected caption merged with the next",
        );
        equal(l.selected, 1, "the merged caption selected");
      },
      after: undoButton,
    },
    {
      id: "delete",
      sheet: "Del",
      keys: ["Delete", "Backspace"],
      palette: true,
      setup: () => clickWord(4),
      verify: async () => {
        const l = await k.until("three captions", async () => {
          const l = await look();
          return l.clips.length === 3 && l;
        });
        equal(l.texts, ["one two three", "seven eight nine", "ten eleven twelve"], "the selected caption deleted");
        equal(l.selected, -1, "nothing selected");
      },
      after: undoButton,
    },
    {
      id: "find",
      sheet: "Ctrl+H",
      keys: ["Control+h"],
      palette: true,
      setup: () => railTab("media"),
      verify: async () => {
        await k.find('.rail__item--active[data-tab="text"]');
        await k.find(".find-bar");
        await k.until("the Find field focused", () => k.focused('input[aria-label="Find"]'));
      },
      after: async () => {
        await k.press("Escape");
        await gone(".find-bar");
      },
    },
    {
      id: "edit-all",
      palette: true,
      // Exactly where "four five six" ends and "seven eight nine" begins: the editor opens on the line that
      // starts there, the caption the preview draws.
      setup: () => clickWord(6),
      verify: async () => {
        await k.find('[role="dialog"] input[aria-label="Caption line 1"]');
        await k.until("line 3 focused", () => k.focused('input[aria-label="Caption line 3"]'));
        equal(await shell(`return document.activeElement.value;`), "seven eight nine", "its text");
      },
      after: async () => {
        await k.press("Escape");
        await gone(".sentence-modal");
      },
    },
    {
      id: "sentences",
      palette: true,
      verify: async () => {
        await k.waitForText("one two three four five six", { within: ".sentence-modal" });
      },
      after: async () => {
        await k.press("Escape");
        await gone(".sentence-modal");
      },
    },
    {
      id: "reset",
      palette: true,
      setup: async () => {
        await clickWord(4);
        await k.click(
          await shell(
            `return [...document.querySelectorAll(".tl-tool")].find((b) => b.textContent.startsWith("Delete"));`,
          ),
        );
        await k.until("the deletion", async () => (await look()).clips.length === 3);
      },
      verify: async () => {
        await toast("Captions restored to the original transcript");
        equal((await look()).texts, ORIGINAL, "the transcript back");
      },
    },
    {
      id: "show-captions",
      palette: true,
      verify: async (_setup, { again }) => {
        const pill = () => shell(`return document.querySelector(".editor .stage__pill--on")?.textContent ?? null;`);
        await k.until("the preview showing the raw footage", async () => (await pill()) === "Original");
        await k.find('.editor .tl-eye[aria-label="Show captions in preview"]');
        await again();
        await k.until("the captions back", async () => (await pill()) === "Captions");
      },
    },
    {
      id: "save",
      sheet: "Ctrl+S",
      keys: ["Control+s"],
      palette: true,
      setup: async () => fs.statSync(projectFile).mtimeMs,
      verify: async (before) => {
        await waitFor("the project written", () => fs.statSync(projectFile).mtimeMs !== before, 10000);
        await k.waitForText("Saved", { within: ".topbar__save" });
      },
    },
    {
      id: "shortcuts",
      sheet: "?",
      keys: ["?"],
      palette: true,
      verify: async () => {
        await k.find('[role="dialog"][aria-labelledby="shortcut-title"]');
        await k.until("Close focused", () => k.focused('.shortcut-sheet button[aria-label="Close"]'));
      },
      after: async () => {
        await k.press("Escape");
        await gone(".shortcut-sheet");
      },
    },
    {
      id: "settings",
      palette: true,
      verify: async () => {
        await k.find('.shell__main[data-route="settings"]');
      },
      after: async () => {
        await k.click(".sidebar__back");
        await k.find(".screen-host--editor:not([hidden]) .editor");
      },
    },
    {
      id: "theme",
      palette: true,
      setup: async () => (await look()).theme,
      verify: async (was, { again }) => {
        await k.until("the theme switched", async () => (await look()).theme !== was);
        await again();
        await k.until("the theme back", async () => (await look()).theme === was);
      },
    },
    ...["media", "text", "audio", "translate"].map((tab) => ({
      id: `tab-${tab}`,
      palette: true,
      setup: () => railTab(tab === "media" ? "text" : "media"),
      verify: async () => {
        await k.find(`.rail__item--active[data-tab="${tab}"]`);
        await k.find(`.editor__panel[data-panel="${tab}"]`);
      },
    })),
    {
      id: "palette",
      sheet: "Ctrl+K",
      keys: ["Control+k"],
      verify: async () => {
        await k.find(".palette");
        await k.until("the search field focused", () => k.focused('input[aria-label="Search commands"]'));
      },
      after: async () => {
        await k.press("Escape");
        await gone(".palette");
      },
    },
    {
      id: "seek-back",
      sheet: "← →",
      keys: ["ArrowLeft", "Shift+ArrowLeft"],
      setup: () => clickWord(9),
      verify: (_s, { how }) => seekedTo(WORDS[9].start - (how.startsWith("Shift") ? 5 : 1)),
    },
    {
      id: "seek-forward",
      sheet: "← →",
      keys: ["ArrowRight", "Shift+ArrowRight"],
      setup: () => clickWord(1),
      verify: (_s, { how }) => seekedTo(WORDS[1].start + (how.startsWith("Shift") ? 5 : 1)),
    },
    {
      id: "frame-back",
      sheet: ", .",
      keys: [",", "Shift+,"],
      setup: async () => {
        await clickWord(6);
        await standing();
      },
      verify: (_s, { how }) => seekedTo((Math.round(WORDS[6].start * FPS) - (how.startsWith("Shift") ? 10 : 1)) / FPS),
    },
    {
      id: "frame-forward",
      sheet: ", .",
      keys: [".", "Shift+."],
      // While it plays: a frame step pauses first.
      setup: async () => {
        await clickWord(6);
        await k.click(".editor .tl-btn--play");
        return playing(WORDS[6].start);
      },
      verify: async (moving, { how }) => {
        const l = await standing();
        const frames = l.t * FPS;
        near(frames, Math.round(frames), "on a whole frame", 0.01);
        // The key came after the playhead was seen at `moving.t`; the step is from the nearest whole frame.
        const n = how.startsWith("Shift") ? 10 : 1;
        assert(l.t >= moving.t + (n - 0.5) / FPS - 0.001, `${l.t} s is not ${n} frames on from ${moving.t} s`);
      },
    },
    {
      id: "caption-previous",
      sheet: "↑ ↓",
      keys: ["ArrowUp"],
      setup: () => clickWord(4),
      verify: async () => {
        await seekedTo(WORDS[0].start);
        equal((await look()).selected, 0, "the caption before selected");
      },
    },
    {
      id: "caption-next",
      sheet: "↑ ↓",
      keys: ["ArrowDown"],
      setup: () => clickWord(4),
      verify: async () => {
        await seekedTo(WORDS[6].start);
        equal((await look()).selected, 2, "the caption after selected");
      },
    },
    {
      id: "seek-start",
      sheet: "Home End",
      keys: ["Home"],
      setup: () => clickWord(6),
      verify: () => seekedTo(0),
    },
    {
      id: "seek-end",
      sheet: "Home End",
      keys: ["End"],
      setup: () => clickWord(6),
      verify: async () => {
        await k.until(
          "the preview at its end",
          async () => {
            const l = await look();
            return l.t > 19 && l.t >= l.duration - 0.05;
          },
          5000,
        );
      },
    },
    {
      id: "clear-selection",
      sheet: "Esc",
      keys: ["Escape"],
      setup: () => clickWord(4),
      verify: () => k.until("nothing selected", async () => (await look()).selected === -1),
    },
    {
      id: "hero",
      sheet: "H",
      keys: ["h", "Shift+h"],
      setup: async (how) => {
        if (!how.startsWith("Shift")) return clickWord(4);
        // Shift adds: "five" is the hero already, from the word menu.
        await k.click('.editor .clip__word[data-word="4"]', { button: 2 });
        await k.click(await menuItem("Make hero word"));
        await k.until("five the hero", async () => equalList((await look()).hero, ["five"]));
        await clickWord(5);
      },
      verify: async (_s, { how }) => {
        const want = how.startsWith("Shift") ? ["five", "six"] : ["five"];
        await k.until(`${want} the hero`, async () => equalList((await look()).hero, want));
        equal(await undoLabel(), how.startsWith("Shift") ? "Add to hero" : "Make hero word", "the step");
      },
      after: async (_s, how) => {
        await undoButton();
        if (how.startsWith("Shift")) await undoButton();
      },
    },
    {
      id: "line-break",
      sheet: "B",
      keys: ["b"],
      setup: () => clickWord(4),
      verify: async () => {
        await k.until("a line break before five", async () => equalList((await look()).clips[1].breaks, ["five"]));
      },
      after: undoButton,
    },
    {
      id: "hearing",
      sheet: "E",
      keys: ["e"],
      setup: async () => {
        await railTab("audio");
        if (
          !(await shell(`return document.querySelector(".audio-panel")?.innerText.includes("Listen to") ?? false;`))
        ) {
          await k.click('.audio-panel [aria-label="Remove background noise from the voice"]');
        }
        await k.waitForText("Listen to", { within: ".audio-panel", timeoutMs: 60000 });
        await k.until("the cleaned sound heard", async () => (await listening()) === "Enhanced");
      },
      verify: async (_s, { again }) => {
        await k.until("the original heard", async () => (await listening()) === "Original");
        await again();
        await k.until("the cleaned sound again", async () => (await listening()) === "Enhanced");
      },
    },
    {
      id: "transcribe",
      palette: true,
      last: true,
      setup: () => railTab("media"),
      verify: async () => {
        await k.waitForText("Transcribing…", { within: ".topbar" });
        await toast(/\d+ words ready/, 120000);
        assert(!equalList((await look()).texts, ORIGINAL), "the model's words in place of the stored ones");
      },
    },
  ];
  const equalList = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  const menuItem = (label) =>
    k.until(`the menu item "${label}"`, () =>
      shell(
        `return [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.startsWith(args[0])) ?? null;`,
        label,
      ),
    );
  const listening = () =>
    shell(`const row = [...document.querySelectorAll(".audio-panel .field")].find((f) => f.querySelector(".field__label")?.textContent === "Listen to");
      return row?.querySelector(".seg__btn--active")?.textContent ?? null;`);

  const open = async () => {
    await openStoredProject(driver, k, {
      id: "p-controls",
      file: clip,
      words: WORDS,
      data: { pristineWords: WORDS, style: STYLE },
    });
    await k.until(
      "the preview ready",
      () => shell(`const v = document.querySelector(".editor .stage__video"); return !!v && v.readyState >= 2;`),
      20000,
    );
    await dismissToasts(driver);
    equal((await look()).texts, ORIGINAL, "the captions as stored");
  };

  await check(
    "controls: the table has a row for every registered action, presses each key binding and answers for every row of the shortcut sheet",
    async () => {
      await open();
      const actions = await shell(
        `return window.morvelaShell.editor.registry.all().map((a) => ({ id: a.id, group: a.group ?? null, bindings: a.bindings ?? [] }));`,
      );
      equal(
        ROWS.map((r) => r.id).sort(),
        actions.map((a) => a.id).sort(),
        "the table's rows against the registry's actions",
      );
      for (const a of actions) {
        const row = ROWS.find((r) => r.id === a.id);
        equal(
          Boolean(row.palette),
          a.group !== null,
          `${a.id}: run from the palette exactly when the palette lists it`,
        );
        for (const b of a.bindings)
          assert(
            (row.keys ?? []).some((chord) => pressMeets(chord, b)),
            `${a.id}: no key of the row presses ${JSON.stringify(b)}`,
          );
        for (const chord of row.keys ?? [])
          assert(
            a.bindings.some((b) => pressMeets(chord, b)),
            `${a.id}: ${chord} is bound to nothing`,
          );
      }
      await press("?");
      await k.find(".shortcut-sheet");
      const sheet = await shell(
        `return [...document.querySelectorAll(".shortcut-sheet__keys")].map((el) => el.textContent);`,
      );
      await k.press("Escape");
      await gone(".shortcut-sheet");
      equal(
        [...new Set(ROWS.map((r) => r.sheet).filter(Boolean))].sort(),
        [...sheet].sort(),
        "the sheet's rows against the table's",
      );
    },
  );

  const ordered = [...ROWS.filter((r) => !r.last), ...ROWS.filter((r) => r.last)];
  for (const row of ordered) {
    const ways = [...(row.keys ?? []), ...(row.palette ? ["the palette"] : [])];
    await check(`controls: ${row.id} by ${ways.join(", ")}`, async () => {
      for (const how of ways) {
        const trigger = () => (how === "the palette" ? fromPalette(row.id) : press(how));
        await dismissToasts(driver);
        await pauseIfPlaying();
        const given = row.setup ? await row.setup(how) : undefined;
        await trigger();
        try {
          await row.verify(given, { how, again: trigger });
        } catch (e) {
          throw new Error(`${how}: ${e.message}`);
        }
        if (row.after) await row.after(given, how);
      }
    });
  }

  // ---------------------------------------------------------------- the menus, on caption 1 ("four five six")

  /** The stored words again (the actions above ended on the model's words), in a project of its own. */
  const openMenus = async (id) => {
    await openStoredProject(driver, k, { id, file: clip, words: WORDS, data: { pristineWords: WORDS, style: STYLE } });
    await dismissToasts(driver);
    equal((await look()).texts, ORIGINAL, "the captions as stored");
  };
  /** The hero and line-break marks of the whole list, as the project holds them. */
  const marks = async () => {
    const words = (await editorDoc(driver)).words;
    return {
      hero: words.flatMap((w, i) => (w.hero ? [i] : [])),
      breaks: words.flatMap((w, i) => (w.row_break ? [i] : [])),
    };
  };
  const marked = (want, what) => k.until(what, async () => equalList(await marks(), want));
  const NONE = { hero: [], breaks: [] };
  const resetCaptions = async () => {
    await fromPalette("reset");
    await toast("Captions restored to the original transcript");
    await dismissToasts(driver);
    await marked(NONE, "no marks left");
  };

  /** Opens a word menu by a right-click on `target` and clicks its item `label`; the menu closes. */
  const wordMenu = async (target, label) => {
    await k.click(target, { button: 2 });
    await k.find(".word-menu");
    await k.click(await menuItem(label));
    await gone(".word-menu");
  };

  await check("controls: the timeline's word menu, every item on the words of caption 1", async () => {
    await openMenus("p-controls-timeline-menu");
    const word = (i) => `.editor .clip__word[data-word="${i}"]`;
    await wordMenu(word(4), "Make hero word");
    await marked({ hero: [4], breaks: [] }, "five the hero");
    equal((await look()).hero, ["five"], "the timeline stars five");
    equal(await undoLabel(), "Make hero word", "the step");
    await wordMenu(word(5), "Add to hero");
    await marked({ hero: [4, 5], breaks: [] }, "six added to the hero");
    await wordMenu(word(5), "Clear hero");
    await marked(NONE, "the hero cleared");
    await wordMenu(word(4), "Break line before this word");
    await marked({ hero: [], breaks: [4] }, "a line break before five");
    equal((await look()).clips[1].breaks, ["five"], "the timeline shows it");
    await wordMenu(word(4), "Remove line break");
    await marked(NONE, "the line break removed");
    await wordMenu(word(4), "Edit caption text");
    const field = await k.find(".editor .clip__field");
    equal(await shell(`return args[0].value;`, field), "four five six", "caption 1's text to edit");
    await k.press("Control+a");
    await k.type(field, "four fives six");
    await k.press("Enter");
    await k.until("the retyped word", async () => (await look()).texts[1] === "four fives six");
    equal(
      (await look()).texts,
      ["one two three", "four fives six", "seven eight nine", "ten eleven twelve"],
      "only caption 1 changed",
    );
    await k.screenshot("controls-timeline-word-menu");
    await resetCaptions();
  });

  await check(
    "controls: the timeline's caption menu on caption 1: edit, each chip, a chip's own menu, merge, delete",
    async () => {
      await openMenus("p-controls-caption-menu");
      /** A right-click on caption 1's clip beside its words (its left grip). */
      const captionMenu = async () => {
        const r = await k.rect('.editor .clip[data-caption="1"]');
        await k.click({ x: Math.round(r.x + 3), y: Math.round(r.y + r.height / 2) }, { button: 2 });
        await k.find(".caption-menu");
      };
      const chip = (text) =>
        k.until(`the chip ${text}`, () =>
          shell(
            `return [...document.querySelectorAll(".caption-menu__chip")].find((c) => c.textContent === args[0]) ?? null;`,
            text,
          ),
        );
      const item = async (label) => {
        await k.click(await menuItem(label));
        await gone(".caption-menu");
      };
      await captionMenu();
      await item("Edit caption text");
      const field = await k.find(".editor .clip__field");
      equal(await shell(`return args[0].value;`, field), "four five six", "caption 1's text to edit");
      await k.press("Escape");
      await gone(".editor .clip__field");

      // The chips stay open while they star: five, then six beside it, then five again clears.
      await captionMenu();
      await k.click(await chip("five"));
      await marked({ hero: [4], breaks: [] }, "five the hero");
      await k.click(await chip("six"));
      await marked({ hero: [4, 5], breaks: [] }, "six added");
      await k.screenshot("controls-caption-menu-chips");
      await k.click(await chip("five"));
      await marked(NONE, "the hero cleared");
      // A chip's right-click opens that word's own menu.
      await k.click(await chip("six"), { button: 2 });
      await k.find(".word-menu");
      await k.click(await menuItem("Make hero word"));
      await gone(".word-menu");
      await marked({ hero: [5], breaks: [] }, "six the hero from its own menu");
      equal((await look()).hero, ["six"], "the timeline stars six");

      await captionMenu();
      await item("Merge with next");
      await k.until(
        "caption 1 merged with 2",
        async () => (await look()).texts[1] === "four five six seven eight nine",
      );
      await captionMenu();
      await item("Delete caption");
      await k.until("caption 1 deleted", async () =>
        equalList((await look()).texts, ["one two three", "ten eleven twelve"]),
      );
      await resetCaptions();
    },
  );

  await check("controls: the captions panel's word menu, every item on the words of caption 1", async () => {
    await openMenus("p-controls-panel-menu");
    await railTab("text");
    // The settings card folded away, so the list is in view.
    if ((await k.findAll('button[aria-label="Collapse caption settings"]')).length)
      await k.click('button[aria-label="Collapse caption settings"]');
    const chip = (i) => `.caption-row[data-row="1"] .word-chip[data-word="${i}"]`;
    await wordMenu(chip(4), "Make hero word");
    await marked({ hero: [4], breaks: [] }, "five the hero");
    await k.find(`${chip(4)}.word-chip--hero`);
    await wordMenu(chip(5), "Add to hero");
    await marked({ hero: [4, 5], breaks: [] }, "six added to the hero");
    await wordMenu(chip(4), "Clear hero");
    await marked(NONE, "the hero cleared");
    await wordMenu(chip(4), "Break line before this word");
    await marked({ hero: [], breaks: [4] }, "a line break before five");
    await k.find('.caption-row[data-row="1"] button[aria-label="Remove the line break before five"]');
    await wordMenu(chip(4), "Remove line break");
    await marked(NONE, "the line break removed");
    await wordMenu(chip(4), "Edit word");
    const field = await k.find(".caption-row__edit");
    equal(await shell(`return args[0].value;`, field), "five", "the word to edit");
    await k.press("Control+a");
    await k.type(field, "fiver");
    await k.press("Enter");
    await k.until(
      "the retyped chip",
      async () => (await shell(`return document.querySelector(args[0])?.textContent ?? null;`, chip(4))) === "fiver",
    );
    equal(
      (await editorDoc(driver)).words.map((w) => w.text),
      [...TEXTS.slice(0, 4), "fiver", ...TEXTS.slice(5)],
      "only that word changed",
    );
    await k.screenshot("controls-panel-word-menu");
    await resetCaptions();
  });

  // ---------------------------------------------------------------- one caption under the playhead

  await check(
    "controls: with nothing selected and the playhead where caption 2 ends and caption 3 begins, the footer names caption 3, the preview draws it, and M and the Merge tool join it with the next",
    async () => {
      // Without the word highlight a caption looks the same all through, so two moments of it can be compared.
      await openStoredProject(driver, k, {
        id: "p-controls-boundary",
        file: clip,
        words: WORDS,
        data: { pristineWords: WORDS, style: { ...STYLE, highlight_current_word: false } },
      });
      await dismissToasts(driver);
      equal((await look()).texts, ORIGINAL, "the captions as stored");
      /** The footer's label, the clip marked as under the playhead, and which of Split, Merge and Delete are on. */
      const footer = async () => {
        const [label, marked, ...tools] =
          await shell(`const tool = (name) => [...document.querySelectorAll(".editor .tl-tool")].find((b) => b.textContent.startsWith(name));
          return [
            document.querySelector(".editor .timeline__target")?.textContent ?? null,
            [...document.querySelectorAll(".editor .clip")].findIndex((c) => c.classList.contains("clip--active")),
            ...["Split", "Merge", "Delete"].map((name) => !tool(name).disabled),
          ];`);
        return { label, marked, on: ["Split", "Merge", "Delete"].filter((_, i) => tools[i]) };
      };
      /** The caption overlay's pixels, as a checksum and the inked columns, once two looks agree. */
      const drawn = async () => {
        const read = () =>
          shell(`const c = document.querySelector(".editor canvas.stage__overlay");
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            let sum = 0, left = c.width, right = -1;
            for (let i = 3; i < d.length; i += 4) {
              if (!d[i]) continue;
              sum = (sum * 31 + d[i - 3] + d[i - 2] * 7 + d[i - 1] * 13 + d[i] * 17 + i) % 1000000007;
              const x = ((i - 3) / 4) % c.width;
              if (x < left) left = x;
              if (x > right) right = x;
            }
            return { sum, left, right };`);
        let last = await read();
        return k.until("the overlay still", async () => {
          await sleep(150);
          const now = await read();
          const same = JSON.stringify(now) === JSON.stringify(last);
          last = now;
          return same && now.right >= 0 && now;
        });
      };
      /** The playhead on a word's start by a click on it, then the selection cleared with Escape, as a person does. */
      const playheadOn = async (i) => {
        await clickWord(i);
        await press("Escape");
        await k.until("nothing selected", async () => (await look()).selected === -1);
        await standing();
      };

      await playheadOn(3); // "four", inside caption 2
      const second = await drawn();
      await playheadOn(7); // "eight", inside caption 3
      const third = await drawn();
      assert(second.sum !== third.sum, "captions 2 and 3 look different");

      await playheadOn(6); // "seven": caption 2 ends and caption 3 begins at 6.5 s
      near((await look()).t, WORDS[6].start, "the playhead on the boundary", 0.001);
      equal(
        await footer(),
        { label: "At playhead · 3", marked: 2, on: ["Split", "Merge"] },
        "the footer at the boundary",
      );
      equal(await drawn(), third, "the preview draws caption 3 there");
      await k.screenshot("controls-boundary-footer");

      const joined = ["one two three", "four five six", "seven eight nine ten eleven twelve"];
      const mergedBy = async (how) => {
        const l = await k.until(`three captions after ${how}`, async () => {
          const l = await look();
          return l.clips.length === 3 && l;
        });
        equal(l.texts, joined, `${how}: caption 3 joined with caption 4`);
        equal(l.selected, 2, `${how}: the merged caption selected`);
        equal((await footer()).label, "Caption 3", `${how}: the footer names it`);
      };
      await press("m");
      await mergedBy("M");
      await k.screenshot("controls-boundary-merged");
      await undoButton();
      equal((await look()).texts, ORIGINAL, "the merge undone");

      await playheadOn(6);
      equal((await footer()).label, "At playhead · 3", "the footer at the boundary again");
      await k.click(
        await shell(
          `return [...document.querySelectorAll(".editor .tl-tool")].find((b) => b.textContent.startsWith("Merge"));`,
        ),
      );
      await mergedBy("the Merge tool");
      await undoButton();
    },
  );

  await check(
    "controls: play, S, play on, S: each S splits the caption under the moving playhead, one undo step each",
    async () => {
      await openStoredProject(driver, k, {
        id: "p-controls-play-split",
        file: clip,
        words: WORDS,
        data: { pristineWords: WORDS, style: STYLE },
      });
      await dismissToasts(driver);
      equal((await look()).texts, ORIGINAL, "the captions as stored");
      const steps = () => shell(`return window.morvelaShell.editor.history.undoCount;`);
      const refused = () => shell(`return document.body.innerText.includes("Move the playhead between two words");`);
      /** The playhead's time as the clock shows it ("00:06.8 / 00:20.0"). */
      const clockTime = (clock) => {
        const m = /^(\d+):(\d+(?:\.\d+)?)/.exec(clock ?? "");
        return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
      };
      /**
       * S while the preview plays, once the clock shows the playhead in the
       * caption's second word: past the first word's middle, so there is a word
       * to split before, and short of the third word's middle.
       */
      const splitWhilePlaying = async (first) => {
        const at = await k.until(
          `the clock in "${TEXTS[first + 1]}"`,
          async () => {
            const l = await look();
            return !l.paused && clockTime(l.clock) >= WORDS[first + 1].start + 0.1 && l;
          },
          20000,
        );
        assert(
          clockTime(at.clock) < WORDS[first + 1].end,
          `S pressed in "${TEXTS[first + 1]}": the clock at ${at.clock}`,
        );
        await press("s");
      };
      /** The caption of words `first`..`first + 2` cut in two, before its second or third word, the rest as stored. */
      const cutIn = (texts, first) => {
        const three = TEXTS.slice(first, first + 3);
        return [
          [three[0], three.slice(1).join(" ")],
          [three.slice(0, 2).join(" "), three[2]],
        ].some((pair) => texts.join("|").includes(pair.join("|")));
      };

      /** The window once it shows `count` captions; what it shows instead, and any hint, when it never does. */
      const captionsShown = async (what, count) => {
        let hint = false;
        return k
          .until(what, async () => {
            hint ||= await refused();
            const l = await look();
            return l.clips.length === count && l;
          })
          .catch(async (e) => {
            const l = await look();
            throw new Error(
              `${e.message}: ${JSON.stringify(l.texts)} at ${l.clock}, ${await steps()} steps, hint shown: ${hint}`,
            );
          });
      };

      await clickWord(0);
      await standing();
      await press("Space");
      await playing(WORDS[0].start);
      await splitWhilePlaying(0);
      const once = await captionsShown("the first split", 5);
      assert(cutIn(once.texts, 0), `the first caption cut: ${JSON.stringify(once.texts)}`);
      equal(once.selected, 1, "the second half selected");
      equal(await steps(), 1, "one step after the first split");
      assert(!once.paused, "the preview plays on");

      // Played on into caption 3, the second half of caption 1 still selected.
      await splitWhilePlaying(6);
      const twice = await captionsShown("the second split", 6);
      assert(!(await refused()), "no hint to move the playhead");
      assert(
        cutIn(twice.texts, 6) && twice.texts.slice(0, 2).join("|") === once.texts.slice(0, 2).join("|"),
        `caption 3 cut, caption 1 as the first split left it: ${JSON.stringify(twice.texts)}`,
      );
      equal(twice.selected, 4, "the second half of caption 3 selected");
      equal(await steps(), 2, "two steps after two splits");
      await pauseIfPlaying();
      await k.screenshot("controls-play-split");

      await press("Control+z");
      await toast("Undo: Split caption");
      equal((await look()).texts, once.texts, "the second split undone");
      await press("Control+z");
      await k.until(
        "the first split undone",
        async () => JSON.stringify((await look()).texts) === JSON.stringify(ORIGINAL),
      );
      equal(await steps(), 0, "nothing left to undo");
      await dismissToasts(driver);
    },
  );

  await check(
    "controls: a click on row 3 of the captions list, where row 2 ends, marks row 3 as current, as the footer and the preview have it",
    async () => {
      await openStoredProject(driver, k, {
        id: "p-controls-list-boundary",
        file: clip,
        words: WORDS,
        data: { pristineWords: WORDS, style: STYLE },
      });
      await dismissToasts(driver);
      await railTab("text");
      /** The rows marked current and selected, and the footer's label, in that order. */
      const rows = async () => {
        const [current, selected, footer] =
          await shell(`const at = (c) => Number(document.querySelector(".editor .caption-row." + c)?.dataset.row ?? -1);
          return [at("caption-row--active"), at("caption-row--selected"), document.querySelector(".editor .timeline__target")?.textContent ?? null];`);
        return { current, selected, footer };
      };
      const same = (a, b) => a.current === b.current && a.selected === b.selected && a.footer === b.footer;
      const clickRow = async (row) => {
        await k.click(`.editor .caption-row[data-row="${row}"] .caption-row__num`);
        await seekedTo(WORDS[row * 3].start);
      };
      for (const row of [1, 2]) {
        await clickRow(row);
        const want = { current: row, selected: row, footer: `Caption ${row + 1}` };
        const shown = await k
          .until(`row ${row + 1} marked`, async () => {
            const r = await rows();
            return same(r, want) && r;
          })
          .catch(async () => rows());
        equal(shown, want, `after a click on row ${row + 1}`);
      }
      near((await look()).t, WORDS[5].end, "the playhead where row 2 ends", 0.001);
      await k.screenshot("controls-list-boundary");
      // Nothing selected: the row under the playhead stays marked, and the footer names it.
      await press("Escape");
      await k.until("nothing selected", async () => (await rows()).selected === -1);
      equal(await rows(), { current: 2, selected: -1, footer: "At playhead · 3" }, "with nothing selected");
    },
  );

  // ---------------------------------------------------------------- over each overlay

  await check(
    "controls: over each popover and dialog the editor's keys change nothing; Escape closes the overlay alone and the focus goes back",
    async () => {
      await openStoredProject(driver, k, {
        id: "p-controls-overlays",
        file: clip,
        words: WORDS,
        data: { style: STYLE },
      });
      await dismissToasts(driver);
      await k.until("the captions on the timeline", async () => (await look()).texts.length === 4);
      await clickWord(4);
      const before = await standing();
      equal(before.selected, 1, "the caption selected");
      /** What the keys could have changed: the playhead, playing, the selection, the captions, the tab. */
      const state = async () => {
        const { t, paused, selected, texts, tab, theme } = await look();
        return { t, paused, selected, texts, tab, theme };
      };
      // `back`: where the focus goes when it closes (opened by a click, to the button clicked).
      const OVERLAYS = [
        {
          name: "the export sheet",
          open: () => k.click(".topbar__export"),
          selector: ".export-sheet",
          back: ".topbar__export",
        },
        {
          name: "the More menu",
          open: () => k.click('.topbar [aria-label="More"]'),
          selector: ".topbar__menu",
          back: '.topbar [aria-label="More"]',
          // The arrows move between its items, not the playhead.
          inside: async () => {
            await k.press("ArrowDown");
            assert(await k.focused('.topbar__menu [role="menuitem"]:first-child'), "Down: the first item");
            await k.press("ArrowDown", "ArrowDown", "ArrowDown");
            assert(await k.focused('.topbar__menu [role="menuitem"]:first-child'), "Down past the last: the first");
            await k.press("ArrowUp");
            assert(await k.focused('.topbar__menu [role="menuitem"]:last-child'), "Up from the first: the last");
          },
        },
        {
          name: "the colour picker",
          open: async () => {
            await k.click(".editor .rpanel__tab:nth-child(2)");
            await k.click('.editor .color-picker__button[aria-label^="Text:"]');
          },
          selector: ".editor .color-picker__panel",
          back: '.editor .color-picker__button[aria-label^="Text:"]',
        },
        { name: "the command palette", open: () => press("Control+k"), selector: ".palette" },
        // Not Space: its focused Close button takes it, as a button does.
        {
          name: "the shortcut sheet",
          open: () => press("?"),
          selector: ".shortcut-sheet",
          keys: ["ArrowRight", "ArrowLeft", "e", "s"],
        },
      ];
      const start = await state();
      for (const o of OVERLAYS) {
        await o.open();
        await k.find(o.selector);
        // Space, the arrows, E and S, as a person presses them over the overlay.
        for (const chord of o.keys ?? ["Space", "ArrowRight", "ArrowLeft", "e", "s"]) await k.press(chord);
        await sleep(400);
        equal(await state(), start, `${o.name}: the editor after the keys`);
        equal((await k.findAll(o.selector)).length, 1, `${o.name} still open`);
        await o.inside?.();
        await k.screenshot(`controls-keys-over-${o.name.replace(/^the /, "").replace(/\W+/g, "-")}`);
        await k.press("Escape");
        await gone(o.selector);
        equal(await state(), start, `${o.name}: Escape closed it and kept the selection`);
        if (o.back) assert(await k.focused(o.back), `${o.name}: the focus back on its button`);
      }
      // Nothing open: the same keys reach the editor again.
      await press("Escape");
      await k.until("the selection cleared", async () => (await look()).selected === -1);
      await press("ArrowRight");
      await seekedTo(WORDS[4].start + 1);
      await k.click('.topbar [aria-label="Back"]');
      await k.find(".sidebar");
    },
  );

  // ---------------------------------------------------------------- behind the replace question

  await check(
    "controls: while the replace question is open the editor's keys change nothing and Escape answers Cancel; replacing a translated project leaves none of its old captions",
    async () => {
      const translated = TEXTS.map((t) => `${t}-fr`);
      const tWords = WORDS.map((w, i) => ({ ...w, text: translated[i] }));
      await openStoredProject(driver, k, {
        id: "p-controls-replace",
        file: clip,
        words: WORDS,
        data: {
          pristineWords: WORDS,
          style: STYLE,
          translatedWords: tWords,
          translatedSentences: [{ ...tWords[0], text: translated.join(" "), end: WORDS[11].end }],
          translationTargetLang: "fr",
          scriptMode: "translated",
        },
      });
      await dismissToasts(driver);
      await k.until(
        "the translation on the timeline",
        async () => (await look()).texts[1] === "four-fr five-fr six-fr",
      );
      // A step to undo and a selection to delete, for the keys to find.
      await clickWord(4);
      await k.click(
        await shell(
          `return [...document.querySelectorAll(".tl-tool")].find((b) => b.textContent.startsWith("Split"));`,
        ),
      );
      await k.until("the split", async () => (await look()).clips.length === 5);
      await clickWord(7);
      await railTab("media");
      const askToReplace = async () => {
        const dialog = await k.answerDialog("open", other);
        await k.click(
          await shell(
            `return [...document.querySelectorAll(".media-panel button")].find((b) => b.textContent === "Replace video");`,
          ),
        );
        await dialog.asked();
        await k.waitForText('Replace the media with "other take.mp4"?', { within: ".confirm" });
        await k.until("the confirm button focused", () => k.focused(".confirm__ok"));
      };
      await askToReplace();
      const shown = async () => {
        const { save: _saveLine, ...rest } = await look();
        return rest;
      };
      const before = { look: await shown(), doc: await editorDoc(driver), steps: await undoLabel() };
      // Not Space or Enter: on the focused button they are the question's own answer.
      for (const chord of [
        "Delete",
        "s",
        "m",
        "h",
        "b",
        "k",
        "Control+z",
        "Control+y",
        "ArrowRight",
        "Home",
        "ArrowDown",
        "?",
        "Control+k",
        "Control+h",
        "Control+s",
      ]) {
        await k.press(chord);
      }
      await sleep(500);
      equal(await shown(), before.look, "the window behind the question");
      equal(await editorDoc(driver), before.doc, "the project");
      equal(await undoLabel(), before.steps, "the last step");
      equal(await k.findAll(".palette, .shortcut-sheet"), [], "no overlay opened");
      await k.waitForText('Replace the media with "other take.mp4"?', { within: ".confirm" });
      assert(
        await shell(`return document.querySelector(".confirm").contains(document.activeElement);`),
        "the focus stays in the question",
      );
      await k.press("Tab");
      assert(await k.focused(".confirm__cancel"), "Tab goes round the question's buttons");
      await k.press("Tab");
      assert(await k.focused(".confirm__ok"), "and back");
      await k.screenshot("controls-replace-question");
      // Escape is the question's Cancel, and the editor behind never sees it: its own Escape would drop the selected caption.
      await k.press("Escape");
      await gone(".confirm");
      equal(await shown(), before.look, "the window after Escape on the question");
      equal(await editorDoc(driver), before.doc, "the project after Escape on the question");

      await askToReplace();
      await k.click(".confirm__ok");
      await toast("Loaded other take.mp4");
      await k.waitForText("No captions", { within: ".timeline__count" });
      const doc = await editorDoc(driver);
      equal(
        [
          doc.words,
          doc.translatedWords,
          doc.translatedSentences,
          doc.romanizedWords,
          doc.romanizedTranslatedWords,
          doc.scriptMode,
        ],
        [[], [], [], [], [], "native"],
        "the lists made from the old words",
      );
      assert(!(await shell(`return document.body.innerText.includes("-fr");`)), "no old translation shows");
      await k.find('.rail__item--locked[data-tab="translate"]');
      await k.screenshot("controls-replaced");
      // Back to the projects, as a person leaves the editor: the next checks start from the shell.
      await k.click('.topbar [aria-label="Back"]');
      await k.find(".sidebar");
    },
  );
}
