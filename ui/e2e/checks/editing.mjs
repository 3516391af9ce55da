// Editing in the real editor, by clicks and keys alone: a transcribed word
// retyped, undone and redone with Ctrl+Z and Ctrl+Y and still there after a
// restart; a 2,000-caption project (written through write_project over a long
// generated sound file) listed in slices, scrolled to its end, searched with
// whole-word find, replaced and undone in one step; the key table; the
// command palette and the shortcut sheet; overlapping captions and a hidden
// dash, where the footer, the list, S and H name what the preview draws. The
// open editor's handle is only read, to see what the keys did (and to seek).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { makeClip, openStoredProject } from "../editorProject.mjs";

const TINY_WORDS = ["sunny", "river", "stone", "blue", "talking", "moon"];
const ROW = 68;
const CAPTIONS = 2000;
const PER_WORD = 0.3;

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 120000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

/** 2,000 captions of three words: "river" alone in captions 10 and 1990, "rivers" and "riverbank" elsewhere. */
function longWords() {
  const texts = ["alpha", "bravo", "charlie", "delta", "rivers", "echo", "riverbank", "golf"];
  const words = [];
  for (let i = 0; i < CAPTIONS * 3; i++) {
    const caption = Math.floor(i / 3);
    const text = (caption === 10 || caption === 1990) && i % 3 === 1 ? "river" : texts[i % texts.length];
    words.push({ text, start: +(i * PER_WORD).toFixed(3), end: +(i * PER_WORD + 0.25).toFixed(3), confidence: 0.9 });
  }
  // The last caption lasts past the end of the sound, so the end of the media is inside it.
  words[words.length - 1].end += 10;
  return words;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function editingChecks({
  driver,
  kit: k,
  check,
  assert,
  equal,
  waitFor,
  restart,
  root,
  env,
  installTestModels,
}) {
  const data = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const media = path.join(root, "editing media");
  fs.mkdirSync(media, { recursive: true });
  const clip = path.join(media, "walk.mp4");
  makeClip(clip);
  const long = path.join(media, "long talk.m4a");
  const seconds = Math.ceil(CAPTIONS * 3 * PER_WORD);
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=220:sample_rate=16000:duration=${seconds}`,
    "-ac",
    "1",
    "-c:a",
    "aac",
    "-b:a",
    "24k",
    long,
  ]);
  installTestModels("tiny");

  const shell = (body, ...args) => driver.value(body, ...args);
  const settings = (patch) => shell(`window.morvelaShell.settings.updateSettings(args[0]);`, patch);
  const projectFile = (id) => path.join(data, "projects", id, "project.json");
  const projectJson = (id) => JSON.parse(fs.readFileSync(projectFile(id), "utf8"));
  const mtime = (id) => fs.statSync(projectFile(id)).mtimeMs;
  const projectId = () => shell(`return document.querySelector(".editor")?.dataset.project ?? null;`);
  const undoLabel = () => shell(`return window.morvelaShell.editor?.history.undoLabel() ?? null;`);
  const undoCount = () => shell(`return window.morvelaShell.editor?.history.undoCount ?? null;`);
  const dismissToasts = () => shell(`document.querySelectorAll(".toast__close").forEach((b) => b.click());`);
  const toast = (text, timeoutMs = 20000) => k.toast(text, { timeoutMs });
  const chipText = (w) =>
    shell(`return document.querySelector('.word-chip[data-word="' + args[0] + '"]')?.textContent ?? null;`, w);
  const openById = async (id) => {
    await waitFor("the shell's hooks", () => shell(`return !!window.morvelaShell?.openProjectById;`), 20000);
    await shell(`await window.morvelaShell.projects.reload(); await window.morvelaShell.openProjectById(args[0]);`, id);
    await k.find(`.editor[data-project="${id}"]`);
    await waitFor("the editor's handle", () => shell(`return !!window.morvelaShell.editor;`), 10000);
  };
  /** The mouse wheel over the Captions tab until the caption list is wholly in view (the open card can fill the panel). */
  const wheelToList = async () => {
    const where = () =>
      shell(`const body = document.querySelector(".editor__panel .panel-body");
        const b = body.getBoundingClientRect();
        const l = document.querySelector(".caption-list")?.getBoundingClientRect();
        return { shown: !!l && l.top >= b.top - 1 && l.bottom <= b.bottom + 1, top: body.scrollTop, x: Math.round(b.left + b.width / 2), y: Math.round(b.top + 40) };`);
    let at = await where();
    for (let i = 0; i < 20 && !at.shown; i++) {
      // Over the top of the panel (the card, not the list, which would take the turn itself).
      await k.scroll({ x: at.x, y: at.y }, { dy: 300 });
      // A wheel left "held" takes no further turns: let go after each.
      await k.release();
      await sleep(150);
      at = await where();
    }
    if (!at.shown) throw new Error(`the caption list did not come into view (panel scrolled to ${at.top})`);
    // The wheel scrolls smoothly: aim only once the panel has come to rest.
    await k.until(
      "the panel at rest",
      async () => {
        const a = await where();
        await sleep(120);
        return (await where()).top === a.top;
      },
      5000,
    );
  };
  /** Nothing focused: keys go to the editor's own handler. */
  const blur = () =>
    shell(`document.activeElement && document.activeElement !== document.body && document.activeElement.blur();`);

  await settings({ source: "whisper", whisperModel: "tiny", autoTranscribe: true, autosave: true });
  await k.release();

  let small = null;
  await check(
    "editing: a transcribed word retyped; Ctrl+Z and Ctrl+Y undo and redo it; a restart keeps it",
    async () => {
      await shell(`window.morvelaShell.startNewProject();`);
      const dialog = await k.answerDialog("open", clip);
      await k.click(".dropzone");
      await dialog.asked();
      await k.click(".media-panel__create .btn:enabled");
      await toast(`${TINY_WORDS.length} words ready`, 120000);
      small = await projectId();
      await k.find('.rail__item--active[data-tab="text"]');
      await wheelToList();
      await k.screenshot("editing-captions-tab");
      const shown = await shell(
        `return [...document.querySelectorAll(".caption-row .word-chip")].map((c) => c.textContent);`,
      );
      equal(shown, TINY_WORDS, "the rows show the model's words");
      await dismissToasts();

      await k.doubleClick('.word-chip[data-word="1"]');
      await k.find(".caption-row__edit");
      await k.press("Control+a");
      await k.type(".caption-row__edit", "Lagoon");
      await k.press("Enter");
      await k.until("the retyped chip", async () => (await chipText(1)) === "Lagoon");
      equal(await undoLabel(), "Edit word", "the step");

      await blur();
      await k.press("Control+z");
      await toast("Undo: Edit word");
      await k.until("the word back", async () => (await chipText(1)) === "river");
      await k.press("Control+y");
      await toast("Redo: Edit word");
      await k.until("the word again", async () => (await chipText(1)) === "Lagoon");
      await k.screenshot("editing-word-redone");
      await k.waitForText("Saved", { within: ".topbar__save" });
      await waitFor("the edit saved", () => projectJson(small).words[1]?.text === "Lagoon", 10000);

      await restart();
      await openById(small);
      await k.click('.rail__item[data-tab="text"]');
      await wheelToList();
      await k.until("the edit after the restart", async () => (await chipText(1)) === "Lagoon");
      equal(await undoCount(), 0, "a reopened project starts with an empty history");
    },
  );

  const longId = "p-editing-2000";
  await check("editing: 2,000 captions listed in slices; the list scrolls to its end and shows 2000", async () => {
    await shell(
      `const [id, file, words] = args;
       const B = window.morvelaBridge;
       const info = await B.invoke("get_video_info", { path: file });
       const now = new Date().toISOString();
       const meta = { version: 1, id, name: "Long talk", createdAt: now, updatedAt: now, videoPath: file, videoFilename: info.filename,
         durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language: "en",
         hasTranslation: false, exportedAt: null };
       const data = { version: 1, id, videoPath: file, videoInfo: info, words, pristineWords: words, language: "en",
         style: { font_name: "Anton", font_size: 44, words_per_caption: 3 } };
       await B.invoke("write_project", { id, meta, data });`,
      longId,
      long,
      longWords(),
    );
    await openById(longId);
    await k.click('.rail__item[data-tab="text"]');
    await k.find(".caption-row");
    // The settings card folded away: the list takes the panel.
    await k.click('button[aria-label="Collapse caption settings"]');
    await k.find('button[aria-label="Expand caption settings"]');
    const counts = async () =>
      shell(`const list = document.querySelector(".caption-list");
        return { drawn: list.querySelectorAll(".caption-row").length, visible: Math.ceil(list.clientHeight / ${ROW}), height: list.scrollHeight };`);
    const top = await counts();
    assert(
      top.drawn <= top.visible + 8 && top.drawn >= top.visible,
      `drawn ${top.drawn} rows for ${top.visible} visible`,
    );
    assert(Math.abs(top.height - CAPTIONS * ROW) <= ROW, `list height ${top.height}`);
    await k.screenshot("editing-2000-top");

    // The mouse wheel over the list, as far as it goes.
    const list = await k.find(".caption-list");
    for (let i = 0; i < 40; i++) {
      await k.scroll(list, { dy: 8000 });
      await k.release();
      const at = await shell(
        `const l = document.querySelector(".caption-list"); return l.scrollTop + l.clientHeight >= l.scrollHeight - 2;`,
      );
      if (at) break;
    }
    await k.until(
      "the last row",
      async () =>
        (await shell(`return [...document.querySelectorAll(".caption-row__num")].map((n) => n.textContent).pop();`)) ===
        "2000",
      5000,
    );
    const end = await counts();
    assert(end.drawn <= end.visible + 8, `drawn ${end.drawn} rows at the end for ${end.visible} visible`);
    await k.screenshot("editing-2000-end");
  });

  await check("editing: whole-word find wraps both ways and centres the row; Replace all is one Ctrl+Z", async () => {
    await blur();
    await k.press("Home");
    await k.press("Control+h");
    await k.find(".find-bar__field");
    assert(await k.focused('input[aria-label="Find"]'), "the Find field has the focus");
    await k.type('input[aria-label="Find"]', "river");
    await k.waitForText(/\d+ matches in \d+ lines/, { within: ".find-bar__count" });
    await k.click('.find-bar__opt[title="Whole word"]');
    await k.waitForText("2 matches in 2 lines", { within: ".find-bar__count" });
    await k.click('input[aria-label="Find"]');
    // From the first caption back round to the last match, then on round to the first.
    await k.press("Shift+Enter");
    await k.until(
      "caption 1991 selected",
      () => shell(`return !!document.querySelector('.caption-row--selected[data-row="1990"]');`),
      5000,
    );
    await k.press("Enter");
    await k.until(
      "caption 11 selected",
      () => shell(`return !!document.querySelector('.caption-row--selected[data-row="10"]');`),
      5000,
    );
    // The smooth scroll ends with the row in the middle of the list.
    const centred = () =>
      shell(`const l = document.querySelector(".caption-list").getBoundingClientRect();
        const r = document.querySelector('.caption-row[data-row="10"]').getBoundingClientRect();
        return Math.abs((r.top + r.height / 2) - (l.top + l.height / 2)) <= ${ROW};`);
    await k.until("the row centred", centred, 5000);
    await k.screenshot("editing-find");

    const before = await undoCount();
    await k.click('input[aria-label="Replace with"]');
    await k.type('input[aria-label="Replace with"]', "lake");
    await k.click(".find-bar .btn--accent");
    await toast("Replaced 2 matches");
    await k.until("the match replaced", async () => (await chipText(31)) === "lake");
    equal(await undoCount(), before + 1, "steps after Replace all");
    await k.screenshot("editing-replaced");
    // The focus is still in the find bar: Ctrl+Z acts in text fields.
    await k.click('input[aria-label="Replace with"]');
    await k.press("Control+z");
    await toast("Undo: Replace all");
    await k.until("the word back", async () => (await chipText(31)) === "river");
    const words = await shell(
      `return window.morvelaShell.editor.store.state.doc.words.filter((w) => w.text === "river").length;`,
    );
    equal(words, 2, "both matches restored by one Ctrl+Z");
    equal(
      await shell(`return document.querySelector('input[aria-label="Replace with"]').value;`),
      "lake",
      "the field keeps its text",
    );
  });

  await check(
    "editing: in the Find field S types and Ctrl+S saves; outside it S splits; Escape closes only the bar",
    async () => {
      await k.click('input[aria-label="Find"]');
      await k.press("End");
      const steps = await undoCount();
      await k.press("s");
      equal(
        await shell(`return document.querySelector('input[aria-label="Find"]').value;`),
        "rivers",
        "the letter typed",
      );
      equal(await undoCount(), steps, "no split from the field");
      const before = mtime(longId);
      await k.press("Control+s");
      await waitFor("Ctrl+S to write the project", () => mtime(longId) !== before, 10000);
      await k.press("Escape");
      await k.until("the find bar closed", async () => (await k.findAll(".find-bar")).length === 0);
      assert((await k.findAll(".caption-list")).length === 1, "the panel stays");

      // The middle word of caption 11 (still in view): the playhead goes to its start, S splits there.
      await k.click('.word-chip[data-word="31"]');
      await blur();
      await k.press("s");
      await k.until("the split step", async () => (await undoLabel()) === "Split caption", 5000);
      equal(
        await shell(`return window.morvelaShell.editor.store.state.selectedCaption;`),
        11,
        "the second half selected",
      );
      await k.press("Control+z");
      await toast("Undo: Split caption");
    },
  );

  await check("editing: ? opens the shortcut sheet; Escape closes it", async () => {
    await blur();
    await k.press("?");
    const sheet = await k.find('[role="dialog"][aria-labelledby="shortcut-title"]');
    assert(await k.focused('.shortcut-sheet button[aria-label="Close"]'), "Close has the focus");
    equal(await k.text(".shortcut-sheet__title"), "Keyboard shortcuts", "title");
    const groups = await shell(
      `return [...document.querySelectorAll(".shortcut-sheet__group-title")].map((g) => g.textContent);`,
    );
    equal(groups, ["Playback", "Captions", "Project"], "groups");
    const box = await k.rect(sheet);
    assert(box.width <= 760, `sheet width ${box.width}`);
    await k.screenshot("editing-shortcut-sheet");
    await k.press("Escape");
    await k.until("the sheet closed", async () => (await k.findAll(".shortcut-sheet")).length === 0);
  });

  await check(
    'editing: Ctrl+K, typed "export", puts Export the video first; S does nothing; Enter runs it',
    async () => {
      await blur();
      await k.press("Control+k");
      await k.find(".palette");
      assert(await k.focused('input[aria-label="Search commands"]'), "the search field has the focus");
      const empty = await shell(`return document.querySelectorAll('.palette [role="option"]').length;`);
      equal(empty, 26, "rows for an empty query");
      await k.screenshot("editing-palette-open");
      await k.type('input[aria-label="Search commands"]', "export");
      await k.until(
        "Export the video first",
        () =>
          shell(
            `const o = document.querySelector('.palette [role="option"]'); return o && o.id === "palette-export" && o.getAttribute("aria-selected") === "true";`,
          ),
        5000,
      );
      await k.screenshot("editing-palette-export");
      // The focus away from the field, the palette still open: S neither types nor splits.
      await k.click(".palette__foot");
      const steps = await undoCount();
      await k.press("s");
      await sleep(300);
      equal(await undoCount(), steps, "no split while the palette is open");
      equal(
        await shell(`return document.querySelector('input[aria-label="Search commands"]').value;`),
        "export",
        "nothing typed",
      );
      const save = await k.answerDialog("save", null);
      await k.press("Enter");
      const asked = await save.asked();
      assert(/^Export /.test(asked.title), `the export's save dialog: ${asked.title}`);
      await k.until("the palette closed", async () => (await k.findAll(".palette")).length === 0);
    },
  );

  await check("editing: the palette's theme row, Ctrl+Shift+S and a disabled row", async () => {
    await blur();
    const theme = () => shell(`return document.documentElement.getAttribute("data-theme");`);
    const was = await theme();
    await k.press("Control+k");
    await k.type('input[aria-label="Search commands"]', "theme");
    await k.waitForText(was === "dark" ? "Switch to the light theme" : "Switch to the dark theme", {
      within: ".palette",
    });
    await k.press("Enter");
    await k.until("the theme switched", async () => (await theme()) !== was);
    // The whole page is drawn afresh: on a busy machine the window's picture lags behind the page.
    await sleep(1500);
    await k.screenshot("editing-theme-switched");
    await k.press("Control+k");
    await k.type('input[aria-label="Search commands"]', "theme");
    await k.press("Enter");
    await k.until("the theme back", async () => (await theme()) === was);

    // Nothing selected: "Delete the selected caption" is shown, dimmed, and Enter leaves the palette open.
    await k.press("Escape");
    await blur();
    await k.press("Control+k");
    await k.type('input[aria-label="Search commands"]', "delete selected");
    await k.find('#palette-delete[aria-disabled="true"]');
    await k.press("Enter");
    await sleep(200);
    equal((await k.findAll(".palette")).length, 1, "the palette stays open");
    await k.press("Escape");
    await k.until("the palette closed", async () => (await k.findAll(".palette")).length === 0);

    const srt = path.join(media, "long talk.srt");
    const save = await k.answerDialog("save", srt);
    await blur();
    await k.press("Control+Shift+s");
    const asked = await save.asked();
    equal(path.extname(asked.defaultPath), ".srt", "proposed name");
    await waitFor("the SRT file", () => fs.existsSync(srt) && fs.readFileSync(srt, "utf8").includes("2000\n"), 20000);
    const cancel = await k.answerDialog("save", null);
    await k.press("Control+e");
    const exportAsked = await cancel.asked();
    assert(/^Export /.test(exportAsked.title), `Ctrl+E asks where to export: ${exportAsked.title}`);
  });

  await check(
    "editing: the Translate tab offers the scripts and a target list without the spoken language",
    async () => {
      await dismissToasts();
      await k.click('.rail__item[data-tab="translate"]');
      await k.find(".script-panel");
      const options = await shell(
        `return [...document.querySelectorAll(".script-option")].map((o) => [o.dataset.mode, o.getAttribute("aria-pressed"), o.innerText.replace(/\\s+/g, " ").trim()]);`,
      );
      equal(options, [["native", "true", "English As transcribed"]], "script options for English");
      const targets = await shell(
        `return [...document.querySelector('select[aria-label="Target language"]').options].map((o) => o.value);`,
      );
      assert(
        !targets.includes("en") && !targets.includes("auto") && targets.length > 50,
        `targets ${targets.slice(0, 5)}…`,
      );
      await k.click(".script-panel__go");
      await toast("API key is needed to translate");
      await k.screenshot("editing-translate-tab");
      await k.click('.rail__item[data-tab="text"]');
    },
  );

  await check(
    "editing: where captions overlap, the footer, the list and S, H name the caption the preview draws",
    async () => {
      await dismissToasts();
      // A drag left "one two" ending at 4 s over "red sky" from 2.5 s; a lone dash, hidden by the clean-ups, lies inside "one two".
      const word = (text, start, end, lineStart = false) => ({
        text,
        start,
        end,
        confidence: 1,
        ...(lineStart ? { line_start: true } : {}),
      });
      const words = [
        word("one", 0, 2),
        word("two", 2, 4),
        word("red", 2.5, 3.5, true),
        word("sky", 3.5, 3.9),
        word("—", 0.5, 1.5, true),
      ];
      await openStoredProject(driver, k, {
        id: "p-editing-overlap",
        file: clip,
        words,
        data: {
          style: { font_name: "Anton", font_size: 44, words_per_caption: 3, hide_punctuation: true },
        },
      });
      await k.click('.rail__item[data-tab="text"]');
      await k.find(".caption-row");
      const seen = () =>
        // The footer's label, the clip marked, the row marked.
        shell(`return [
          document.querySelector(".timeline__target").textContent,
          [...document.querySelectorAll(".clip")].findIndex((c) => c.classList.contains("clip--active")),
          [...document.querySelectorAll(".caption-row")].findIndex((r) => r.classList.contains("caption-row--active")),
        ];`);
      const at = async (t, want) => {
        await shell(`window.morvelaShell.editor.seek(args[0]);`, t);
        await k.until(`the footer at ${t} s`, async () => (await seen())[0] === want[0], 5000);
        equal(await seen(), want, `what is named at ${t} s`);
        // The preview draws at the picture's own time: once the video has got there, look at it.
        await k.until(
          `the picture at ${t} s`,
          () => shell(`return Math.abs(document.querySelector("video").currentTime - args[0]) < 0.05;`, t),
          5000,
        );
        await sleep(300);
        await k.screenshot(`editing-overlap-${t}s`);
      };
      // Both hold 3.7 s; the preview draws the later, and so does every tool.
      await at(3.7, ["At playhead · 2", 1, 1]);
      await blur();
      await k.press("s");
      await k.until("the split step", async () => (await undoLabel()) === "Split caption", 5000);
      equal(
        await shell(
          `return window.morvelaShell.editor.store.state.doc.words.map((w) => w.text + (w.line_start ? "|" : ""));`,
        ),
        ["one", "two", "red|", "sky|", "—|"],
        "S split the caption on screen",
      );
      await shell(`window.morvelaShell.editor.selectCaption(null);`);
      // Inside the dash: the dash draws nothing, "one two" shows, and H makes "one" the hero.
      await at(1, ["At playhead · 1", 0, 0]);
      await blur();
      await k.press("h");
      await k.until("the hero step", async () => (await undoLabel()) === "Make hero word", 5000);
      equal(
        await shell(`return window.morvelaShell.editor.store.state.doc.words.map((w) => Boolean(w.hero));`),
        [true, false, false, false, false],
        "H marked the spoken word on screen",
      );
    },
  );
}
