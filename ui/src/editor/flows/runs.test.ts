import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TimeRange } from "../../model/cuts";
import type { ProjectData } from "../../model/projects";
import type { AudioSettings } from "../../model/sound";
import type { Word } from "../../model/word";
import {
  deferred,
  fakeBackend,
  openEditor,
  probe,
  settle,
  storedProject,
  words,
  type FakeBackend,
} from "../../../test/editorFakes";
import type { Editor } from "../editor";
import {
  cutFillers,
  cutSilences,
  detectSpeech,
  removeCuts,
  retryEnhance,
  setScriptMode,
  translate,
  watchPreviewCleanup,
  type RunDeps,
} from "./runs";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const live = (b: FakeBackend) => [...b.listeners.values()].reduce((n, set) => n + set.size, 0);

interface Setup {
  b: FakeBackend;
  e: Editor;
  deps: RunDeps;
  /** The undo steps pushed, each with the cuts as they were when it was pushed. */
  undo: { label: string; cuts: TimeRange[]; words: Word[] }[];
  cleanup: (patch: Partial<AudioSettings>) => void;
}

function setup(over: Partial<ProjectData> = {}, apiKey = "secret"): Setup {
  const b = fakeBackend();
  b.answers.set("cancel_enhance", null);
  b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
  const e = openEditor(storedProject(over), b);
  const undo: Setup["undo"] = [];
  const deps: RunDeps = {
    llm: () => ({ provider: "groq", apiKey, model: "m" }),
    pushUndo: (label) => undo.push({ label, cuts: e.store.state.doc.cuts, words: e.store.state.doc.words }),
  };
  return { b, e, deps, undo, cleanup: (patch) => e.changeCleanup(patch) };
}

describe("preview clean-up", () => {
  function started(over: Partial<ProjectData> = {}) {
    const s = setup(over);
    const runs: ReturnType<typeof deferred<string>>[] = [];
    s.b.answers.set("enhance_audio", () => {
      const d = deferred<string>();
      runs.push(d);
      return d.promise;
    });
    const stop = watchPreviewCleanup(s.e.store);
    return { ...s, runs, stop };
  }

  it("runs in the preview slot, keeps only its own slot's progress and ends ready", async () => {
    const { b, e, runs } = started();
    e.changeCleanup({ enhance: true });
    expect(e.store.state.enhanceProgress).toEqual({ stage: "process", percent: 0 });
    await settle();
    expect(b.callsOf("enhance_audio")).toEqual([
      { path: "/media/clip.mp4", cleanup: e.store.state.doc.audio, slot: "preview" },
    ]);
    b.emit("enhance-progress", { slot: "transcribe", stage: "process", percent: 80 });
    expect(e.store.state.enhanceProgress).toEqual({ stage: "process", percent: 0 });
    b.emit("enhance-progress", { stage: "process", percent: 40 });
    expect(e.store.state.enhanceProgress).toEqual({ stage: "process", percent: 40 });
    runs[0].resolve("/cache/clean.flac");
    await settle();
    expect(e.store.state.previewClean).toEqual({
      path: "/media/clip.mp4",
      key: "medium|off|-|-",
      file: "/cache/clean.flac",
    });
    expect(e.store.state).toMatchObject({ hearing: "enhanced", enhanceProgress: null, enhanceError: null });
    expect(live(b)).toBe(0);

    // Off and on again: the finished result is reused; the bleep alone is no clean-up change.
    const before = b.callsOf("enhance_audio").length;
    e.changeCleanup({ enhance: false });
    e.changeCleanup({ enhance: true });
    e.changeCleanup({ bleep: true });
    await settle();
    expect(b.callsOf("enhance_audio").length).toBe(before);
  });

  it("starts polishing only, at 0 %, when just the loudness is on", () => {
    const { e } = started();
    e.changeCleanup({ loudness: true });
    expect(e.store.state.enhanceProgress).toEqual({ stage: "polish", percent: 0 });
  });

  it("ignores a superseded run's late progress, answer and failure", async () => {
    const { b, e, runs } = started();
    e.changeCleanup({ enhance: true });
    await settle();
    e.changeCleanup({ strength: "strong" });
    await settle();
    expect(runs).toHaveLength(2);
    expect(live(b)).toBe(1);
    b.emit("enhance-progress", { slot: "preview", stage: "process", percent: 10 });
    runs[0].reject(new Error("disk full"));
    await settle();
    expect(e.store.state).toMatchObject({ enhanceError: null, enhanceProgress: { stage: "process", percent: 10 } });
    runs[1].resolve("/cache/strong.flac");
    runs[0].resolve("/cache/stale.flac");
    await settle();
    expect(e.store.state.previewClean?.file).toBe("/cache/strong.flac");
    expect(live(b)).toBe(0);
  });

  it("switching off mid-run cancels the slot and leaves no error", async () => {
    const { b, e, runs } = started();
    const cancelsAtOpen = b.callsOf("cancel_enhance").length;
    e.changeCleanup({ enhance: true });
    await settle();
    e.changeCleanup({ enhance: false });
    expect(b.callsOf("cancel_enhance").length).toBe(cancelsAtOpen + 1);
    expect(e.store.state.enhanceProgress).toBeNull();
    runs[0].reject(new Error("Enhancement cancelled"));
    await settle();
    expect(e.store.state.enhanceError).toBeNull();
    expect(live(b)).toBe(0);
  });

  it("shows a failure, and a retry runs again with the same options", async () => {
    const { b, e, runs } = started({
      audio: { enhance: true, strength: "light", hum: "50", boost: false, loudness: false, bleep: false },
    });
    await settle();
    runs[0].reject(new Error("This file has no sound to enhance."));
    await settle();
    expect(e.store.state).toMatchObject({ enhanceError: "This file has no sound to enhance.", enhanceProgress: null });
    retryEnhance(e.store);
    expect(e.store.state.enhanceError).toBeNull();
    await settle();
    const [first, second] = b.callsOf("enhance_audio");
    expect(second).toEqual(first);
    runs[1].reject(new Error("Enhancement cancelled by a newer run"));
    await settle();
    expect(e.store.state.enhanceError).toBeNull();
  });

  it("removes a listener that is put in place only after the run was dropped", async () => {
    const { b, e, stop } = (() => {
      const s = setup();
      const pending = deferred<void>();
      const listen = s.b.services.listen;
      s.b.services.listen = async (event, handler) => {
        await pending.promise;
        return listen(event, handler);
      };
      s.b.answers.set("enhance_audio", "/never.flac");
      const stop = watchPreviewCleanup(s.e.store);
      s.e.changeCleanup({ enhance: true });
      return { ...s, stop: () => (stop(), pending.resolve()) };
    })();
    stop();
    await settle();
    expect(live(b)).toBe(0);
    expect(b.callsOf("enhance_audio")).toEqual([]);
    expect(e.store.state.previewClean).toBeNull();
  });
});

describe("speech detection", () => {
  it("keeps the pairs as ranges of this media; an empty answer says so", async () => {
    const { b, e } = setup();
    b.answers.set("detect_speech", [[0.5, 1.25]]);
    await detectSpeech(e.store);
    expect(e.store.state.speech).toEqual({ path: "/media/clip.mp4", ranges: [{ start: 0.5, end: 1.25 }] });
    b.answers.set("detect_speech", []);
    await detectSpeech(e.store);
    expect(e.store.state.speech).toEqual({ path: "/media/clip.mp4", ranges: [] });
    expect(b.toasts).toEqual([{ type: "info", message: "No speech was heard in this file" }]);
  });

  it("keeps the earlier ranges when detection fails", async () => {
    const { b, e } = setup();
    b.answers.set("detect_speech", [[0, 1]]);
    await detectSpeech(e.store);
    b.answers.set("detect_speech", () => Promise.reject(new Error("Voice detection crashed: oops")));
    const run = detectSpeech(e.store);
    expect(e.store.state.isDetecting).toBe(true);
    await run;
    expect(e.store.state).toMatchObject({ isDetecting: false, speech: { ranges: [{ start: 0, end: 1 }] } });
    expect(b.toasts).toEqual([{ type: "error", message: "Could not find pauses: Voice detection crashed: oops" }]);
  });
});

describe("cuts", () => {
  it("adds pause cuts within the media, with one undo step holding the cuts before", () => {
    const { b, e, deps, undo } = setup({ cuts: [{ start: 0.2, end: 0.4 }] });
    cutSilences(e.store, deps, [{ start: 1, end: 1.5 }], 1);
    cutSilences(
      e.store,
      deps,
      [
        { start: 1.4, end: 2 },
        { start: 3, end: 3.2 },
        { start: 3.8, end: 9 },
      ],
      3,
    );
    cutSilences(e.store, deps, [], 0);
    expect(e.store.state.doc.cuts).toEqual([
      { start: 0.2, end: 0.4 },
      { start: 1, end: 2 },
      { start: 3, end: 3.2 },
      { start: 3.8, end: 4 },
    ]);
    expect(undo.map((u) => [u.label, u.cuts])).toEqual([
      ["Cut pauses", [{ start: 0.2, end: 0.4 }]],
      [
        "Cut pauses",
        [
          { start: 0.2, end: 0.4 },
          { start: 1, end: 1.5 },
        ],
      ],
    ]);
    expect(b.toasts.map((t) => t.message)).toEqual(["Cut 1 pause", "Cut 3 pauses"]);
  });

  it("cuts filler words from the shown list; removing cuts keeps them removed", () => {
    const native = words("so", "um", "yes");
    const translated = words("alors", "euh", "um", "oui");
    const { b, e, deps, undo } = setup({ words: native, translatedWords: translated, scriptMode: "translated" });
    e.store.set({ selectedCaption: 0 });
    cutFillers(e.store, deps, new Set(["um"]));
    const doc = e.store.state.doc;
    expect(doc.translatedWords.map((w) => w.text)).toEqual(["alors", "euh", "oui"]);
    expect(doc.words).toBe(native);
    expect(doc.cuts.length).toBe(1);
    expect(e.store.state.selectedCaption).toBeNull();

    cutFillers(e.store, deps, new Set(["hmm"]));
    removeCuts(e.store, deps);
    removeCuts(e.store, deps);
    expect(e.store.state.doc.cuts).toEqual([]);
    expect(e.store.state.doc.translatedWords.map((w) => w.text)).toEqual(["alors", "euh", "oui"]);
    expect(undo.map((u) => u.label)).toEqual(["Cut filler words", "Remove cuts"]);
    expect(b.toasts.map((t) => [t.type, t.message])).toEqual([
      ["success", "Cut 1 filler word"],
      ["info", "Cuts removed. Filler words cut earlier come back with Ctrl+Z."],
    ]);
  });

  it("does nothing without media", () => {
    const { b, e, deps, undo } = setup({ videoInfo: null, videoPath: "", words: words("um", "uh") });
    cutSilences(e.store, deps, [{ start: 0, end: 1 }], 1);
    cutFillers(e.store, deps, new Set(["um", "uh"]));
    expect(e.store.state.doc.cuts).toEqual([]);
    expect(undo).toEqual([]);
    expect(b.toasts).toEqual([]);
  });
});

describe("translation", () => {
  const answer = { words: words("مرحبا"), sentences: words("مرحبا") };

  it("translates, follows the progress, empties the old romanised translation and turns right-to-left on", async () => {
    const { b, e, deps } = setup({
      language: "en",
      translatedWords: words("hola"),
      romanizedTranslatedWords: words("hola"),
    });
    const d = deferred<typeof answer>();
    b.answers.set("translate_words", () => d.promise);
    const run = translate(e.store, deps, "ar");
    expect(e.store.state.doc.translationTargetLang).toBe("ar");
    await settle();
    b.emit("translate-progress", { current: 2, total: 3 });
    expect(e.store.state).toMatchObject({ isTranslating: true, translateProgress: { current: 2, total: 3 } });
    d.resolve(answer);
    await run;
    const doc = e.store.state.doc;
    expect(b.callsOf("translate_words")[0]).toMatchObject({
      sourceLanguage: "en",
      targetLanguage: "ar",
      words: doc.words,
    });
    expect(doc).toMatchObject({
      translatedWords: answer.words,
      translatedSentences: answer.sentences,
      romanizedTranslatedWords: [],
      scriptMode: "translated",
    });
    expect(doc.style.rtl).toBe(true);
    expect(e.store.state).toMatchObject({ isTranslating: false, translateProgress: null });
    expect(b.toasts).toEqual([{ type: "success", message: "Captions translated" }]);
    expect(live(b)).toBe(0);

    // A left-to-right target afterwards leaves right-to-left as it is.
    b.answers.set("translate_words", { words: words("hello"), sentences: words("hello") });
    await translate(e.store, deps, "en");
    expect(e.store.state.doc.style.rtl).toBe(true);
  });

  it("keeps the lists on failure, with the new target", async () => {
    const before = words("hola");
    const { b, e, deps } = setup({ translatedWords: before, translationTargetLang: "es" });
    b.answers.set("translate_words", () => Promise.reject(new Error("Groq error (500): busy")));
    await translate(e.store, deps, "fr");
    expect(e.store.state.doc).toMatchObject({ translatedWords: before, translationTargetLang: "fr" });
    expect(b.toasts).toEqual([{ type: "error", message: "Translation failed: Groq error (500): busy" }]);
    expect(live(b)).toBe(0);
  });

  it("asks for the provider's key and sends nothing without one", async () => {
    const { b, e, deps } = setup({}, "  ");
    await translate(e.store, deps, "fr");
    expect(b.callsOf("translate_words")).toEqual([]);
    expect(e.store.state.doc.translationTargetLang).toBe("");
    expect(b.toasts).toEqual([
      { type: "error", message: "A Groq API key is needed to translate — add one in Settings" },
    ]);
  });
});

describe("script switch", () => {
  const hindi = words("नमस्ते", "दोस्त");
  const roman = words("namaste", "dost");

  it.each([
    ["all converted", { words: roman, converted: 2, total: 2 }, "roman", roman, ["success", "Script converted"]],
    [
      "part converted",
      { words: [roman[0], hindi[1]], converted: 1, total: 2 },
      "roman",
      [roman[0], hindi[1]],
      ["warning", "Converted 1 of 2 words — the rest kept their original spelling."],
    ],
    [
      "nothing converted",
      { words: hindi, converted: 0, total: 2 },
      "native",
      [],
      ["error", "Conversion failed: Groq returned no romanised words"],
    ],
    [
      "a failing call",
      // The backend's own lead-in says it already: not "Conversion failed: Transliteration failed — …".
      () => Promise.reject(new Error("Transliteration failed — timeout")),
      "native",
      [],
      ["error", "Transliteration failed — timeout"],
    ],
  ])("%s", async (_, reply, mode, stored, toast) => {
    const { b, e, deps } = setup({ words: hindi, language: "hi" });
    b.answers.set("transliterate_words", reply);
    await setScriptMode(e.store, deps, "roman");
    expect(b.callsOf("transliterate_words")).toEqual([{ words: hindi, llm: deps.llm(), language: "hi" }]);
    expect(e.store.state.doc).toMatchObject({ scriptMode: mode, romanizedWords: stored });
    expect(b.toasts.map((t) => [t.type, t.message])).toEqual([toast]);
    expect(e.store.state).toMatchObject({ isTransliterating: false, transliterateProgress: null });
    expect(live(b)).toBe(0);
  });

  it("converts once; switching back and forth afterwards calls nothing", async () => {
    const { b, e, deps } = setup({ words: hindi, language: "hi" });
    b.answers.set("transliterate_words", { words: roman, converted: 2, total: 2 });
    await setScriptMode(e.store, deps, "roman");
    e.store.updateDoc({ words: words("बदला") });
    await setScriptMode(e.store, deps, "native");
    await setScriptMode(e.store, deps, "roman");
    expect(b.callsOf("transliterate_words")).toHaveLength(1);
    expect(e.store.state.doc).toMatchObject({ scriptMode: "roman", romanizedWords: roman });
  });

  it("romanises the translation in the target's language, and falls back to it without a key", async () => {
    const japanese = words("こんにちは");
    const { b, e, deps } = setup({
      words: words("hello"),
      language: "en",
      translatedWords: japanese,
      translationTargetLang: "ja",
    });
    const d = deferred<unknown>();
    b.answers.set("transliterate_words", () => d.promise);
    const run = setScriptMode(e.store, deps, "translated-roman");
    await settle();
    b.emit("transliterate-progress", { current: 1, total: 2 });
    expect(e.store.state.transliterateProgress).toEqual({ current: 1, total: 2 });
    d.resolve({ words: words("konnichiwa"), converted: 1, total: 1 });
    await run;
    expect(b.callsOf("transliterate_words")[0]).toMatchObject({ words: japanese, language: "ja" });
    expect(e.store.state.doc.romanizedTranslatedWords.map((w) => w.text)).toEqual(["konnichiwa"]);

    const keyless = setup({ words: hindi, language: "hi" }, "");
    await setScriptMode(keyless.e.store, keyless.deps, "roman");
    expect(keyless.e.store.state.doc.scriptMode).toBe("native");
    expect(keyless.b.callsOf("transliterate_words")).toEqual([]);
    expect(keyless.b.toasts).toEqual([
      { type: "error", message: "A Groq API key is needed to convert scripts — add one in Settings" },
    ]);
  });
});
