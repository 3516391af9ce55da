// Translation and romanisation in the editor against the loopback chat
// provider: an Arabic translation with its progress, a provider failure, a
// missing key, a romanisation made once and reused, and a partial one. Every
// run is started from the Translate tab's own controls: the target list and
// its Translate button, and the caption script's choices.
import fs from "node:fs";
import path from "node:path";
import { dismissToasts, editorDoc, ffmpeg, openStoredProject, timedWords, toastTexts } from "../editorProject.mjs";

export default async function languageChecks({ driver, kit, check, assert, equal, root, chat }) {
  const media = path.join(root, "language media");
  fs.mkdirSync(media, { recursive: true });
  const clip = path.join(media, "greeting.mp4");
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

  const setKey = (key) =>
    driver.value(
      `const s = window.morvelaShell.settings;
       s.updateSettings({ llmProvider: "groq" });
       await s.saveApiKey("groq", args[0]).catch(() => {});
       return null;`,
      key,
    );
  const translateTab = async () => {
    await kit.click('.rail__item[data-tab="translate"]');
    await kit.find(".script-panel");
  };
  /** The target chosen in the tab's list, then its Translate button. */
  const translate = async (target) => {
    await translateTab();
    await kit.click(`select[aria-label="Target language"] option[value="${target}"]`);
    await kit.click(".script-panel__go:not([disabled])");
  };
  /** One of the tab's caption scripts, once no run holds the choices. */
  const chooseScript = async (mode) => {
    await translateTab();
    await kit.click(`.script-option[data-mode="${mode}"]:not([disabled])`);
  };
  const idle = () =>
    kit.until(
      "the language run to end",
      () =>
        driver.value(
          `const s = window.morvelaShell.editor.store.state; return !s.isTranslating && !s.isTransliterating;`,
        ),
      30000,
    );
  const toast = (text) => kit.waitForText(text, { within: ".toast-host", timeoutMs: 20000 });

  await check(
    "language: an Arabic translation reports its progress, turns the captions right to left, and a failure keeps the lists",
    async () => {
      chat.reset();
      await setKey("gsk-e2e-key");
      // Twelve sentences: two chunks of translation, so the progress counts 1/2 and 2/2.
      const texts = [];
      for (let i = 0; i < 12; i++) texts.push("hello", i % 2 ? "friends." : "world.");
      await openStoredProject(driver, kit, {
        id: "p-lang-ar",
        file: clip,
        words: timedWords(texts, { length: 0.15, gap: 0.05 }),
      });
      await dismissToasts(driver);
      await driver.value(
        `window.__progress = [];
       window.__stopProgress = await window.morvelaBridge.listen("translate-progress", (e) => window.__progress.push(e.payload));
       return null;`,
      );
      await translate("ar");
      await toast("Captions translated");
      await idle();
      const progress = await driver.value(`window.__stopProgress(); return window.__progress;`);
      equal(
        progress,
        [
          { current: 1, total: 2 },
          { current: 2, total: 2 },
        ],
        "progress events",
      );
      const doc = await editorDoc(driver);
      equal(doc.scriptMode, "translated", "captions show the translation");
      equal(doc.translationTargetLang, "ar", "target kept");
      equal(doc.style.rtl, true, "right to left");
      equal(doc.translatedSentences.length, 12, "one entry per sentence");
      equal(
        doc.translatedWords.slice(0, 2).map((w) => w.text),
        ["مرحبا", "عالم"],
        "translated words",
      );
      equal(chat.requests.translate, 2, "two translation requests");
      assert(
        chat.auth.every((a) => a === "Bearer gsk-e2e-key"),
        "the key went to the provider",
      );
      await kit.waitForText("مرحبا", { within: ".timeline" });
      await kit.screenshot("language-arabic");

      // The provider fails: the message names the operation, the lists stay.
      chat.mode = "fail";
      await dismissToasts(driver);
      await translate("fr");
      const failed = await toast("Translation failed: ");
      assert(failed.includes("overloaded"), `the provider's message shows: ${failed}`);
      await idle();
      const after = await editorDoc(driver);
      equal(after.translatedWords, doc.translatedWords, "translation kept");
      equal(after.scriptMode, "translated", "mode kept");
    },
  );

  await check("language: without a key nothing reaches the provider", async () => {
    chat.reset();
    await setKey("");
    await openStoredProject(driver, kit, { id: "p-lang-nokey", file: clip, words: timedWords(["hello", "world."]) });
    await dismissToasts(driver);
    await translate("ar");
    await toast("A Groq API key is needed to translate — add one in Settings");
    equal(chat.total(), 0, "no request");
    equal((await editorDoc(driver)).translatedWords, [], "nothing translated");
  });

  await check("language: romanised once, then the switch reuses it; a partial answer warns", async () => {
    chat.reset();
    await setKey("gsk-e2e-key");
    const hindi = ["नमस्ते", "दोस्तों", "आज", "हम", "चलते", "हैं"];
    await openStoredProject(driver, kit, { id: "p-lang-roman", file: clip, words: timedWords(hindi), language: "hi" });
    await dismissToasts(driver);
    await chooseScript("roman");
    await toast("Script converted");
    await idle();
    equal(
      (await editorDoc(driver)).romanizedWords.map((w) => w.text),
      ["namaste", "doston", "aaj", "hum", "chalte", "hain"],
      "romanised",
    );
    await kit.waitForText("namaste", { within: ".timeline" });
    await kit.screenshot("language-roman");
    for (const mode of ["native", "roman", "native", "roman"]) {
      await chooseScript(mode);
      await idle();
    }
    equal(chat.requests.transliterate, 1, "one romanisation request in all");
    equal((await editorDoc(driver)).scriptMode, "roman", "mode");

    // Another transcript, and the provider leaves out every second word.
    chat.reset();
    chat.mode = "partial";
    await openStoredProject(driver, kit, {
      id: "p-lang-partial",
      file: clip,
      words: timedWords(hindi),
      language: "hi",
    });
    await dismissToasts(driver);
    await chooseScript("roman");
    await toast("Converted 3 of 6 words — the rest kept their original spelling.");
    await idle();
    equal(
      (await editorDoc(driver)).romanizedWords.map((w) => w.text),
      ["namaste", "दोस्तों", "aaj", "हम", "chalte", "हैं"],
      "kept the rest",
    );
    const shown = await toastTexts(driver);
    assert(!shown.some((t) => t.startsWith("Conversion failed")), `no failure: ${shown}`);
  });
}
