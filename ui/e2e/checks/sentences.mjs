// The Sentence Editor and the Caption editor, opened from the captions panel
// of a real editor and used with real clicks and keys: each edit is one undo
// step, and the editor's shortcuts stay off while a window is open.
import fs from "node:fs";
import path from "node:path";
import { dismissToasts, editorDoc, ffmpeg, openStoredProject, timedWords } from "../editorProject.mjs";

const TEXTS = ["Hello", "there.", "How", "are", "you", "today?", "We", "start", "now."];

export default async function sentenceChecks({ driver, kit, check, assert, equal, root }) {
  const media = path.join(root, "sentence media");
  fs.mkdirSync(media, { recursive: true });
  const clip = path.join(media, "talk.mp4");
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "color=c=gray:size=128x72:rate=10:duration=5",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=300:duration=5",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    clip,
  ]);
  const undoSteps = () => driver.value(`return window.morvelaShell.editor.history.undoCount;`);
  const texts = async () => (await editorDoc(driver)).words.map((w) => w.text);
  /**
   * Double-clicks a sentence until its edit box opens: on a heavily loaded
   * machine the second press can land after the double-click interval, and a
   * person would simply double-click again.
   */
  const openBox = async (row) => {
    for (let i = 0; i < 3; i++) {
      await kit.doubleClick(`.sentence-row[data-row="${row}"] .sentence-row__cell`);
      try {
        return await kit.find(".sentence-row__box", { timeoutMs: 3000 });
      } catch {}
    }
    return kit.find(".sentence-row__box");
  };
  const openCaptionsTab = async () => {
    await kit.click('.rail__item[data-tab="text"]');
    await kit.find(".caption-row");
  };

  await check("sentence editor: a double-clicked sentence is rewritten with Enter as one undo step", async () => {
    await openStoredProject(driver, kit, { id: "p-sentences", file: clip, words: timedWords(TEXTS) });
    await dismissToasts(driver);
    await openCaptionsTab();
    await kit.click(
      await driver.value(
        `return [...document.querySelectorAll(".editor__panel button")].find((b) => b.textContent.trim() === "Sentences");`,
      ),
    );
    await kit.waitForText("3 sentences", { within: ".sentence-modal" });
    await kit.screenshot("sentence-editor");
    // The editor's own keys are off: S would split a caption.
    await kit.press("s");
    equal(await undoSteps(), 0, "no shortcut ran");

    await openBox(1);
    assert(await kit.focused(".sentence-row__box"), "the box has the focus");
    await kit.press("Control+a");
    await kit.type(".sentence-row__box", "   ");
    await kit.press("Enter");
    await kit.until("the box closed", async () => (await kit.findAll(".sentence-row__box")).length === 0);
    equal(await undoSteps(), 0, "spaces only change nothing");

    await openBox(1);
    await kit.press("Control+a");
    await kit.type(".sentence-row__box", "How is it going today?");
    await kit.press("Enter");
    await kit.waitForText("How is it going today?", { within: '.sentence-row[data-row="1"]' });
    equal(await texts(), ["Hello", "there.", "How", "is", "it", "going", "today?", "We", "start", "now."], "words");
    equal(await undoSteps(), 1, "one step");
    equal(await driver.value(`return window.morvelaShell.editor.history.undoLabel();`), "Sentence edit", "its label");
    await kit.screenshot("sentence-editor-edited");
    await kit.press("Escape");
    await kit.until("the window closed", async () => (await kit.findAll(".sentence-modal")).length === 0);
    await kit.press("Control+z");
    await kit.waitForText("Undo: Sentence edit", { within: ".toast-host" });
    equal(await texts(), TEXTS, "undone");
  });

  await check(
    "caption editor: keys move and break lines, closing asks about edits, Save applies one step",
    async () => {
      await openStoredProject(driver, kit, { id: "p-captions-edit", file: clip, words: timedWords(TEXTS) });
      await dismissToasts(driver);
      await openCaptionsTab();
      await kit.click('.editor__panel button[title="Rewrite every caption line in one window"]');
      await kit.waitForText("3 lines", { within: ".caption-modal" });
      assert(await kit.focused('[aria-label="Caption line 1"]'), "the first line has the focus");

      await kit.press("Control+a");
      await kit.type('[aria-label="Caption line 1"]', "Hi there");
      await kit.press("Enter");
      assert(await kit.focused('[aria-label="Caption line 2"]'), "Enter goes to the next line");
      await kit.press("Control+a");
      await kit.type('[aria-label="Caption line 2"]', "something else");
      await kit.press("Shift+Enter");
      assert(await kit.focused('[aria-label="Caption line 1"]'), "Shift+Enter goes back");
      await kit.press("Escape");
      await kit.waitForText("Close without keeping 2 edited lines?", { within: ".caption-modal__foot" });
      await kit.screenshot("caption-editor-asking");
      await kit.click(
        await driver.value(
          `return [...document.querySelectorAll(".caption-modal__foot button")].find((b) => b.textContent === "Keep editing");`,
        ),
      );

      // Line 2 back as it was: one edited line.
      await kit.click('[aria-label="Caption line 2"]');
      await kit.press("Control+a");
      await kit.type('[aria-label="Caption line 2"]', "are you today?");
      await kit.waitForText("Save 1 line", { within: ".caption-modal__foot" });
      // A row break after "Hi".
      await kit.click('[aria-label="Caption line 1"]');
      await kit.press("End", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "Alt+Enter");
      equal(
        await driver.value(`return document.querySelector('[aria-label="Caption line 1"]').value;`),
        "Hi ↵ there",
        "marker put in",
      );
      await kit.screenshot("caption-editor-edited");
      await kit.click(
        await driver.value(
          `return [...document.querySelectorAll(".caption-modal__foot button")].find((b) => b.textContent === "Save 1 line");`,
        ),
      );
      await kit.until("the window closed", async () => (await kit.findAll(".caption-modal")).length === 0);
      const words = (await editorDoc(driver)).words;
      equal(
        words.map((w) => w.text),
        ["Hi", "there", ...TEXTS.slice(3)],
        "words",
      );
      equal(Boolean(words[1].row_break), true, "there starts a row");
      equal(await undoSteps(), 1, "one step");
      await kit.press("Control+z");
      await kit.waitForText("Undo: Edit captions", { within: ".toast-host" });
      equal(await texts(), TEXTS, "undone");
    },
  );
}
