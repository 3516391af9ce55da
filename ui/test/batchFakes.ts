// A batch over fakes: scripted command answers, a disk of known paths, the
// project store's writes, an exporter that can be held or made to fail, and
// the toasts, all recorded.
import { BatchStore, type BatchDeps } from "../src/batch/batchStore";
import type { ExportOptions } from "../src/export/videoExporter";
import type { EnhanceProgress } from "../src/lib/commands";
import type { ProjectData, ProjectMeta } from "../src/model/projects";
import type { Exporter } from "../src/shell/appServices";
import { BUILT_IN_TEMPLATES } from "../src/templates/builtIn";
import { fakeCall } from "./commandCall";
import { probe, words } from "./editorFakes";

export { deferred, probe, words } from "./editorFakes";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeBatch {
  store: BatchStore;
  deps: BatchDeps;
  calls: { cmd: string; args: Record<string, unknown> }[];
  callsOf: (cmd: string) => Record<string, unknown>[];
  answers: Map<string, Answer>;
  toasts: { type: string; message: string }[];
  /** Paths that exist; a path in `unreadable` fails the check. */
  disk: Set<string>;
  unreadable: Set<string>;
  written: Map<string, string>;
  saved: { data: ProjectData; meta: ProjectMeta }[];
  exports: ExportOptions[];
  /** Runs inside each export before it answers; a throw fails it. */
  onExport: { run: (options: ExportOptions) => unknown };
  /** Each stage a file entered, as "name:stage". */
  stages: string[];
  emitEnhance: (progress: EnhanceProgress) => void;
  storage: Map<string, string>;
  /** Waits until every probe and queued step has answered. */
  settle: () => Promise<void>;
}

export function fakeBatch(options: { source?: string; apiKey?: string; stored?: string } = {}): FakeBatch {
  const calls: FakeBatch["calls"] = [];
  const answers = new Map<string, Answer>();
  const toasts: FakeBatch["toasts"] = [];
  const disk = new Set<string>();
  const unreadable = new Set<string>();
  const written = new Map<string, string>();
  const saved: FakeBatch["saved"] = [];
  const exports: ExportOptions[] = [];
  const onExport: FakeBatch["onExport"] = { run: () => {} };
  const enhanceListeners = new Set<(p: EnhanceProgress) => void>();
  const storage = new Map<string, string>();
  if (options.stored !== undefined) storage.set("morvela_batch_settings", options.stored);

  answers.set("get_video_info", (a: Record<string, unknown>) => probe(String(a.path)));
  answers.set("transcribe_whisper", words("hello", "there", "world"));
  answers.set("transcribe_cloud", words("hello", "there", "world"));
  answers.set(
    "enhance_audio",
    (a: Record<string, unknown>) => `/cache/enhanced/${String(a.path).split("/").pop()}.flac`,
  );
  answers.set("detect_speech", [[0, 1.4]]);
  answers.set("record_export", null);
  answers.set("cancel_enhance", null);
  answers.set("cancel_preview", null);
  answers.set("capture_project_thumbnail", "/thumb.jpg");

  const call = fakeCall(async (cmd, args) => {
    calls.push({ cmd, args });
    if (!answers.has(cmd)) throw new Error(`unexpected command ${cmd}`);
    const answer = answers.get(cmd);
    return typeof answer === "function" ? await (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  });

  const newExporter = (): Exporter => {
    let reject: ((e: Error) => void) | null = null;
    return {
      export: (o) =>
        new Promise<string>((resolve, fail) => {
          reject = fail;
          exports.push(o);
          Promise.resolve()
            .then(() => onExport.run(o))
            .then(() => {
              disk.add(o.outputPath);
              resolve(o.outputPath);
            }, fail);
        }),
      cancel: () => reject?.(new Error("Export cancelled")),
    };
  };

  const deps: BatchDeps = {
    call,
    listenEnhance: async (handler) => {
      enhanceListeners.add(handler);
      return () => enhanceListeners.delete(handler);
    },
    exists: async (path) => {
      if (unreadable.has(path)) throw new Error(`forbidden path: ${path}`);
      return disk.has(path);
    },
    createTextFile: async (path, text) => {
      if (disk.has(path)) throw new Error(`failed to open file at path: ${path} with error: File exists`);
      disk.add(path);
      written.set(path, text);
    },
    openDialog: async () => null,
    saveProject: async (data, meta) => {
      saved.push({ data, meta });
      return { ...meta, updatedAt: "now" };
    },
    captureThumbnail: (id, videoPath, timeSeconds) => call("capture_project_thumbnail", { id, videoPath, timeSeconds }),
    newExporter,
    toast: {
      success: (m) => toasts.push({ type: "success", message: m }),
      error: (m) => toasts.push({ type: "error", message: m }),
      info: (m) => toasts.push({ type: "info", message: m }),
      warning: (m) => toasts.push({ type: "warning", message: m }),
    },
    engine: () => ({ source: options.source ?? "whisper", model: "tiny", apiKey: options.apiKey ?? "" }),
    templates: BUILT_IN_TEMPLATES,
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    defaultLanguage: "en",
    vocabulary: "",
  };
  const store = new BatchStore(deps);
  const stages: string[] = [];
  store.subscribe((state, previous) => {
    for (const f of state.files) {
      const before = previous.files.find((p) => p.id === f.id);
      if (before && before.status !== f.status) stages.push(`${f.name}:${f.status}`);
    }
  });
  const settle = async () => {
    for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
  };
  return {
    store,
    deps,
    calls,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    answers,
    toasts,
    disk,
    unreadable,
    written,
    saved,
    exports,
    onExport,
    stages,
    emitEnhance: (p) => enhanceListeners.forEach((h) => h(p)),
    storage,
    settle,
  };
}
