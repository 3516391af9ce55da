// A test double of everything the editor is handed: a scripted command call
// (answers per command, recorded requests), events, dialogs, toasts, the
// confirmation dialog, settings and storage. Its export's save dialog is always
// cancelled; a test of the export hands its own `exportIO` before the editor is made.
import { fakeCall } from "./commandCall";
import type { MediaInfo } from "../src/model/media";
import { newProjectData, newProjectMeta, type ProjectData, type ProjectMeta } from "../src/model/projects";
import { defaultSettings, type Settings } from "../src/settings/settings";
import type { Word } from "../src/model/word";
import { createEditor, type Editor } from "../src/editor/editor";
import type { EditorServices, EditorSettings } from "../src/editor/services";
import { CloseGuards } from "../src/shell/windowClose";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeBackend {
  services: EditorServices;
  calls: { cmd: string; args: Record<string, unknown> }[];
  answers: Map<string, Answer>;
  toasts: { type: string; message: string }[];
  confirms: string[];
  confirmAnswer: { value: boolean };
  dialogAnswer: { value: string | null };
  listeners: Map<string, Set<(e: { payload: unknown }) => void>>;
  storage: Map<string, string>;
  settings: EditorSettings;
  /** What the editors opened over this backend say before the window closes. */
  closeGuards: CloseGuards;
  emit: (event: string, payload: unknown) => void;
  callsOf: (cmd: string) => Record<string, unknown>[];
}

export function probe(path: string, over: Partial<MediaInfo> = {}): MediaInfo {
  return {
    path,
    filename: path.split("/").pop() ?? path,
    width: 320,
    height: 240,
    duration: 4,
    file_size_mb: 0.2,
    fps: 30,
    codec: "h264",
    audio_only: false,
    has_audio: true,
    ...over,
  };
}

export const words = (...texts: string[]): Word[] =>
  texts.map((text, i) => ({ text, start: i * 0.5, end: i * 0.5 + 0.4, confidence: 0.9 }));

/** A promise with its resolve and reject handed out. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

export function fakeBackend(settings: Partial<Settings> = {}, keys: { transcribeKey?: string } = {}): FakeBackend {
  const calls: FakeBackend["calls"] = [];
  const answers = new Map<string, Answer>();
  const toasts: FakeBackend["toasts"] = [];
  const confirms: string[] = [];
  const confirmAnswer = { value: true };
  const dialogAnswer: { value: string | null } = { value: null };
  const listeners = new Map<string, Set<(e: { payload: unknown }) => void>>();
  const storage = new Map<string, string>();
  const full = { ...defaultSettings(), ...settings } as Settings;
  const editorSettings: EditorSettings = {
    settings: full,
    activeModel: full.source === "whisper" ? full.whisperModel : String(full[`${full.source}Model`] ?? ""),
    transcribeKey: keys.transcribeKey ?? "",
    llm: { provider: "groq", apiKey: "", model: "" },
  };
  const call = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    if (!answers.has(cmd)) throw new Error(`unexpected command ${cmd}`);
    const answer = answers.get(cmd);
    return (
      typeof answer === "function" ? await (answer as (a: Record<string, unknown>) => unknown)(args) : answer
    ) as T;
  };
  answers.set("detect_gpu", { available: false, encoder: "libx264", name: "CPU" });
  answers.set("write_project", null);
  answers.set("capture_project_thumbnail", "/thumb.jpg");
  answers.set("check_media_end", null);
  const toast = (type: string) => (message: string) => toasts.push({ type, message });
  const closeGuards = new CloseGuards();
  const services: EditorServices = {
    call: fakeCall(call),
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const h = handler as (e: { payload: unknown }) => void;
      set.add(h);
      return () => set.delete(h);
    },
    openDialog: async () => dialogAnswer.value,
    toast: { success: toast("success"), error: toast("error"), info: toast("info"), warning: toast("warning") },
    confirm: async (options) => {
      confirms.push(options.title);
      return confirmAnswer.value;
    },
    settings: () => editorSettings,
    saveProject: async (data: ProjectData, meta: ProjectMeta) => {
      const stored = {
        ...meta,
        updatedAt: new Date().toISOString(),
        wordCount: data.words.length,
        videoPath: data.videoPath,
      };
      await call("write_project", { id: data.id, meta: stored, data });
      return stored;
    },
    captureThumbnail: (id, videoPath, timeSeconds) => call("capture_project_thumbnail", { id, videoPath, timeSeconds }),
    exportIO: {
      saveDialog: async () => null,
      pathExists: async () => false,
      writeTextToFile: async () => {},
      setExportFolder: () => {},
      newExporter: () => {
        throw new Error("no exporter in this fake");
      },
    },
    storage: {
      getItem: (k) => storage.get(k) ?? null,
      setItem: (k, v) => void storage.set(k, v),
    },
    closeGuards,
  };
  return {
    services,
    calls,
    answers,
    toasts,
    confirms,
    confirmAnswer,
    dialogAnswer,
    listeners,
    storage,
    settings: editorSettings,
    closeGuards,
    emit: (event, payload) => listeners.get(event)?.forEach((h) => h({ payload })),
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
}

/** A new, empty project. */
export function newProject(id = "p-test") {
  return { meta: newProjectMeta(id), data: newProjectData(id) };
}

/** A project as stored: media, words, a name. */
export function storedProject(over: Partial<ProjectData> = {}, id = "p-stored") {
  const data = {
    ...newProjectData(id),
    videoPath: "/media/clip.mp4",
    videoInfo: probe("/media/clip.mp4"),
    words: words("one", "two"),
    ...over,
  };
  const meta: ProjectMeta = {
    ...newProjectMeta(id, "My clip"),
    videoPath: data.videoPath,
    wordCount: data.words.length,
    updatedAt: new Date(Date.now() - 5 * 60_000).toISOString(),
  };
  return { meta, data };
}

export function openEditor(
  project: { meta: ProjectMeta; data: ProjectData },
  backend: FakeBackend,
  initialMedia: string | null = null,
): Editor {
  const editor = createEditor(project, initialMedia, backend.services);
  editor.open();
  return editor;
}

/** Lets pending promise callbacks run (with fake timers too). */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
