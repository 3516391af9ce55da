// The editor's background runs besides transcription: the preview clean-up of
// the sound, speech detection, the three cut actions, translation and the
// script switch with its romanisation. Plain functions over the editor store;
// the chat settings and the undo history are handed in; `editorRuns` binds
// them to one editor.
//
// The chat settings carry the provider's key: never log them or a request.
import type { EventName, LlmConfig, PayloadOf } from "../../lib/commands";
import { failureText, messageOf } from "../../lib/messageOf";
import type { ScriptMode } from "../../model/captions";
import { plural } from "../../lib/plural";
import { cutFillerWords, normalizeRanges, type TimeRange } from "../../model/cuts";
import { cleanupTag } from "../../model/sound";
import { isRtlLanguage, romanizationNeeded, translateWords, transliterateWords } from "../../language";
import { CHAT_PROVIDERS } from "../../settings/settings";
import {
  activeWordsOf,
  activeWordsPatch,
  cleanedAudioOf,
  cleanupOn,
  type EditorDocument,
  type EditorState,
  wordsPerCaptionOf,
} from "../editorState";
import type { EditorContext } from "../editorStore";
import type { EditorRuns } from "../types";
import { keyCap } from "../../shell/shortcuts";

/** What the runs need besides the store. */
export interface RunDeps {
  /** The chat-completion settings as they are now. */
  llm: () => LlmConfig;
  /** Records an undo step before an edit, with its label. */
  pushUndo: (label: string) => void;
}

/** The store with its change subscription, for the clean-up that follows the options. */
export interface WatchedContext extends EditorContext {
  subscribe: (listener: (state: EditorState, previous: EditorState) => void) => () => void;
}

export function chatProviderLabel(provider: string): string {
  return CHAT_PROVIDERS.find((p) => p.id === provider)?.label ?? provider;
}

interface Subscription {
  /** Settles once the listener is in place, or could not be put in place. */
  ready: Promise<void>;
  /** Removes the listener, also when it is not in place yet. */
  stop: () => void;
}

/** Listens to one event until `stop`; a subscription that resolves after `stop` is removed at once. */
function subscribe<E extends EventName>(
  ctx: EditorContext,
  event: E,
  handler: (payload: PayloadOf<E>) => void,
): Subscription {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  const ready = ctx.services
    .listen(event, (e) => {
      if (!stopped) handler(e.payload);
    })
    .then(
      (u) => {
        if (stopped) u();
        else unlisten = u;
      },
      () => {
        // The run goes on without progress.
      },
    );
  return {
    ready,
    stop: () => {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
  };
}

function progressOf(payload: { current: number; total: number }) {
  return { current: payload.current, total: payload.total };
}

// ---------------------------------------------------------------- preview clean-up

interface CleanupInputs {
  on: boolean;
  path: string;
  key: string;
  attempt: number;
}

function cleanupInputs(state: EditorState): CleanupInputs {
  const doc = state.doc;
  return {
    on: cleanupOn(doc) && doc.videoPath !== "",
    path: doc.videoPath,
    key: cleanupTag(doc.audio),
    attempt: state.enhanceAttempt,
  };
}

/**
 * Keeps the cleaned sound of the current options ready in the "preview"
 * slot. Evaluated at once and whenever the clean-up switches on or off, the
 * media or the options change, or a retry is asked for. Only the newest run
 * counts; switching off cancels the slot's run. The function returned stops
 * watching: a run still going is then ignored, not cancelled.
 */
export function watchPreviewCleanup(ctx: WatchedContext): () => void {
  let generation = 0;
  let current: Subscription | null = null;
  let last: CleanupInputs | null = null;

  const evaluate = () => {
    const gen = ++generation;
    current?.stop();
    current = null;
    const state = ctx.state;
    const doc = state.doc;
    if (!cleanupOn(doc) || !doc.videoPath) {
      ctx.services.call("cancel_enhance").catch(() => {});
      ctx.set({ enhanceProgress: null });
      return;
    }
    if (cleanedAudioOf(state) !== null) return;
    void run(gen, doc.videoPath, doc.audio);
  };

  const run = async (gen: number, path: string, audio: EditorDocument["audio"]) => {
    const counts = () => gen === generation && ctx.alive();
    const key = cleanupTag(audio);
    ctx.set({ enhanceError: null, enhanceProgress: { stage: audio.enhance ? "process" : "polish", percent: 0 } });
    const sub = subscribe(ctx, "enhance-progress", (p) => {
      if (!counts() || (p.slot ?? "preview") !== "preview") return;
      ctx.set({ enhanceProgress: { stage: p.stage, percent: p.percent } });
    });
    current = sub;
    try {
      await sub.ready;
      // Superseded while the listener was being set up: the newer evaluation decides.
      if (!counts()) return;
      const file = await ctx.services.call("enhance_audio", { path, cleanup: audio, slot: "preview" });
      if (counts()) ctx.set({ previewClean: { path, key, file }, hearing: "enhanced" });
    } catch (e) {
      const message = messageOf(e);
      if (counts() && !message.includes("cancelled")) ctx.set({ enhanceError: message });
    } finally {
      sub.stop();
      if (counts()) ctx.set({ enhanceProgress: null });
    }
  };

  const changed = (a: CleanupInputs, b: CleanupInputs) =>
    a.on !== b.on || a.path !== b.path || a.key !== b.key || a.attempt > b.attempt;

  const unsubscribe = ctx.subscribe((state) => {
    const now = cleanupInputs(state);
    if (last && !changed(now, last)) return;
    last = now;
    evaluate();
  });
  last = cleanupInputs(ctx.state);
  evaluate();

  return () => {
    unsubscribe();
    generation += 1;
    current?.stop();
    current = null;
  };
}

/** The audio panel's retry after a failed clean-up. */
export function retryEnhance(ctx: EditorContext): void {
  ctx.set({ enhanceAttempt: ctx.state.enhanceAttempt + 1 });
}

// ---------------------------------------------------------------- speech and cuts

export async function detectSpeech(ctx: EditorContext): Promise<void> {
  const path = ctx.state.doc.videoPath;
  if (!path || ctx.state.isDetecting) return;
  ctx.set({ isDetecting: true });
  try {
    const pairs = await ctx.services.call("detect_speech", { path });
    if (!ctx.alive()) return;
    const ranges = (Array.isArray(pairs) ? pairs : []).map(([start, end]) => ({ start, end }));
    ctx.set({ speech: { path, ranges } });
    if (ranges.length === 0) ctx.services.toast.info("No speech was heard in this file");
  } catch (e) {
    ctx.services.toast.error(failureText("Could not find pauses", e));
  } finally {
    ctx.set({ isDetecting: false });
  }
}

export function cutSilences(ctx: EditorContext, deps: RunDeps, ranges: readonly TimeRange[], count: number): void {
  const doc = ctx.state.doc;
  if (!doc.videoInfo || ranges.length === 0) return;
  deps.pushUndo("Cut pauses");
  ctx.updateDoc({ cuts: normalizeRanges([...doc.cuts, ...ranges], doc.videoInfo.duration) });
  ctx.services.toast.success(`Cut ${plural(count, "pause")}`);
}

export function cutFillers(ctx: EditorContext, deps: RunDeps, fillers: ReadonlySet<string>): void {
  const doc = ctx.state.doc;
  if (!doc.videoInfo) return;
  const result = cutFillerWords(
    activeWordsOf(doc),
    doc.cuts,
    wordsPerCaptionOf(doc.style),
    doc.videoInfo.duration,
    fillers,
  );
  if (result.removed === 0) return;
  deps.pushUndo("Cut filler words");
  ctx.updateDoc({ ...activeWordsPatch(doc, result.words), cuts: result.cuts });
  ctx.set({ selectedCaption: null });
  const n = result.removed;
  ctx.services.toast.success(`Cut ${plural(n, "filler word")}`);
}

export function removeCuts(ctx: EditorContext, deps: RunDeps): void {
  if (ctx.state.doc.cuts.length === 0) return;
  deps.pushUndo("Remove cuts");
  ctx.updateDoc({ cuts: [] });
  ctx.services.toast.info(`Cuts removed. Filler words cut earlier come back with ${keyCap("undo")}.`);
}

// ---------------------------------------------------------------- language runs

const languageBusy = (state: EditorState) => state.isTranslating || state.isTransliterating;

/** Translates the transcribed words into `target`; no undo step. */
export async function translate(ctx: EditorContext, deps: RunDeps, target: string): Promise<void> {
  const doc = ctx.state.doc;
  if (doc.words.length === 0 || languageBusy(ctx.state)) return;
  const llm = deps.llm();
  if (!llm.apiKey.trim()) {
    ctx.services.toast.error(
      `A ${chatProviderLabel(llm.provider)} API key is needed to translate — add one in Settings`,
    );
    return;
  }
  ctx.set({ isTranslating: true, translateProgress: null });
  ctx.updateDoc({ translationTargetLang: target });
  const sub = subscribe(ctx, "translate-progress", (p) => ctx.set({ translateProgress: progressOf(p) }));
  try {
    await sub.ready;
    const result = await translateWords(ctx.services.call, doc.words, llm, doc.language, target);
    if (!ctx.alive()) return;
    const style = ctx.state.doc.style;
    ctx.updateDoc({
      translatedWords: result.words,
      translatedSentences: result.sentences,
      romanizedTranslatedWords: [],
      scriptMode: "translated",
      ...(isRtlLanguage(target) && !style.rtl ? { style: { ...style, rtl: true } } : {}),
    });
    ctx.set({ selectedCaption: null });
    ctx.services.toast.success("Captions translated");
  } catch (e) {
    ctx.services.toast.error(failureText("Translation failed", e));
  } finally {
    sub.stop();
    ctx.set({ isTranslating: false, translateProgress: null });
  }
}

/** Switches the captions' script, romanising first when the chosen list does not exist yet. */
export async function setScriptMode(ctx: EditorContext, deps: RunDeps, mode: ScriptMode): Promise<void> {
  if (languageBusy(ctx.state)) return;
  ctx.updateDoc({ scriptMode: mode });
  ctx.set({ selectedCaption: null });
  const need = romanizationNeeded(ctx.state.doc, mode);
  if (!need) return;

  const fallBack = () => {
    if (ctx.state.doc.scriptMode === mode) ctx.updateDoc({ scriptMode: need.fallback });
  };
  const llm = deps.llm();
  const provider = chatProviderLabel(llm.provider);
  if (!llm.apiKey.trim()) {
    ctx.services.toast.error(`A ${provider} API key is needed to convert scripts — add one in Settings`);
    fallBack();
    return;
  }
  ctx.set({ isTransliterating: true, transliterateProgress: null });
  const sub = subscribe(ctx, "transliterate-progress", (p) => ctx.set({ transliterateProgress: progressOf(p) }));
  try {
    await sub.ready;
    const result = await transliterateWords(ctx.services.call, need.source, llm, need.language);
    if (!ctx.alive()) return;
    if (!(result.converted > 0)) {
      ctx.services.toast.error(`Conversion failed: ${provider} returned no romanised words`);
      fallBack();
      return;
    }
    ctx.updateDoc({ [need.into]: result.words });
    if (result.converted < result.total) {
      ctx.services.toast.warning(
        `Converted ${result.converted} of ${result.total} words — the rest kept their original spelling.`,
      );
    } else {
      ctx.services.toast.success("Script converted");
    }
  } catch (e) {
    ctx.services.toast.error(failureText("Conversion failed", e, ["Transliteration failed"]));
    fallBack();
  } finally {
    sub.stop();
    ctx.set({ isTransliterating: false, transliterateProgress: null });
  }
}

// ---------------------------------------------------------------- the runs as the editor holds them

export function editorRuns(ctx: WatchedContext, deps: RunDeps): EditorRuns {
  return {
    translate: (target) => translate(ctx, deps, target),
    setScriptMode: (mode) => setScriptMode(ctx, deps, mode),
    retryEnhance: () => retryEnhance(ctx),
    detectSpeech: () => detectSpeech(ctx),
    cutSilences: (ranges, count) => cutSilences(ctx, deps, ranges, count),
    cutFillers: (fillers) => cutFillers(ctx, deps, fillers),
    removeCuts: () => removeCuts(ctx, deps),
    watchPreviewCleanup: () => watchPreviewCleanup(ctx),
  };
}
