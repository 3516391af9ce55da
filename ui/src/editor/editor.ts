// One open project, complete when it is made: its store, its managers
// (edits and their undo history, media, the export slot and the export runner,
// runs, saving), its registered actions, the watchers that keep it saved and
// the operations the bars, the panels and the palette call. While it is open
// its export runner is the port in its export slot, and a running export holds
// the window's close. What it is made of is typed in types.ts.
import { reframeMedia } from "../model/media";
import { detectGpu, droppedEntriesWarning, initialRailTab, relinkProbe, rememberRailTab } from "./flows/open";
import {
  browseMedia,
  chooseMediaFile,
  createFromStaged,
  dropFiles,
  loadMedia,
  renameProject,
  replaceMedia,
  stageMedia,
} from "./flows/media";
import { ExportStart } from "./flows/exportStart";
import { Autosaver, settleBeforeClose, thumbnailWatch } from "./flows/save";
import { autoTranscribeWatch, transcribe } from "./flows/transcribe";
import { editorRuns } from "./flows/runs";
import { editorActionRegistry } from "./actions";
import { EditorStore } from "./editorStore";
import { activeWordsOf, editorCaptions, isBusy, statusText, type EditorState, type OpenProject } from "./editorState";
import { ExportSlot } from "./exportPort";
import { createEditCommands } from "./edits/editCommands";
import type { EditorServices } from "./services";
import type { Editor, EditorOverlay } from "./types";

export type { Editor } from "./types";

export function createEditor(project: OpenProject, initialMedia: string | null, services: EditorServices): Editor {
  const store = new EditorStore(project, initialMedia, services);
  const autosaver = new Autosaver(store, store.openedWithMedia);
  const seek = (time: number) => store.set({ seekTime: time, currentTime: time });
  const selectCaption = (selectedCaption: number | null) => store.set({ selectedCaption });
  const edits = createEditCommands(store, { seek, selectCaption });
  const runs = editorRuns(store, { llm: () => services.settings().llm, pushUndo: (label) => edits.pushUndo(label) });
  const exportSlot = new ExportSlot(() => store.state);
  const exportRunner = new ExportStart(store, services.exportIO);
  const registry = editorActionRegistry();
  const ends: (() => void)[] = [];
  let opened = false;
  let closed = false;
  const isOpen = () => opened && !closed;
  let endGuard: (() => void) | null = null;

  const watcher = (state: EditorState, previous: EditorState) => {
    autosaver.onChange(state, previous);
    if (state.railTab !== previous.railTab) rememberRailTab(store, state.railTab);
    thumbnailWatch(store, store.state);
    autoTranscribeWatch(store);
    // A selection past the last caption (after an edit or new words) is dropped.
    const selected = store.state.selectedCaption;
    if (selected !== null && selected >= editorCaptions(store.state.doc).length) store.set({ selectedCaption: null });
  };

  const saveNow = () => autosaver.saveNow();
  const setOverlay = (name: EditorOverlay, open: boolean) => {
    if (store.state.overlays[name] !== open) store.set({ overlays: { ...store.state.overlays, [name]: open } });
  };
  const openOverWords = (name: EditorOverlay) => () => {
    if (activeWordsOf(store.state.doc).length > 0) setOverlay(name, true);
  };

  const editor: Editor = {
    store,
    edits,
    history: edits.history,
    media: store.media,
    exportSlot,
    exportRunner,
    runs,
    saving: autosaver,
    registry,
    open: () => {
      if (opened) return;
      opened = true;
      store.set({ railTab: initialRailTab(store) });
      if (project.dropped) services.toast.warning(droppedEntriesWarning(project.dropped));
      ends.push(
        exportSlot.register({
          exportVideo: () => exportRunner.onExport(),
          saveSubtitles: (format) => exportRunner.saveSubtitles(format),
        }),
        store.subscribe(watcher),
      );
      endGuard = services.closeGuards.add({
        // Closing the window stops a running export first, after asking; once
        // the editor is closed only its last write holds the window.
        running: () => isOpen() && store.state.isExporting,
        stop: () => exportRunner.stop(),
        settle: (choose) => editor.beforeWindowCloses(choose),
      });
      void detectGpu(store);
      void relinkProbe(store);
      // A file handed in at the start (dropped on Home) is probed like one staged here.
      const staged = store.state.stagedMedia;
      if (staged) void stageMedia(store, staged);
      // A new project shown with media already in (none yet) or a stored one: start the rules once.
      autosaver.evaluate();
      thumbnailWatch(store, store.state);
    },
    close: () => {
      closed = true;
      // Closed with a change not yet written (another project opened over it): written now.
      autosaver.flush();
      ends.splice(0).forEach((end) => end());
      store.close();
      // The write made on leaving may still be under way: until it lands, a
      // close request waits for it (and asks, should it fail) instead of
      // ending the application under it.
      const end = endGuard;
      endGuard = null;
      if (end) void autosaver.settled().then(end);
    },
    watchWhileShown: () => {
      const stops = [edits.watch(), runs.watchPreviewCleanup()];
      return () => stops.forEach((stop) => stop());
    },
    autosaveSettingChanged: () => autosaver.evaluate(),
    beforeWindowCloses: (choose) => settleBeforeClose(store, autosaver, choose),

    canUndo: () => isOpen() && edits.history.canUndo(),
    canRedo: () => isOpen() && edits.history.canRedo(),
    undo: () => {
      if (editor.canUndo()) edits.onUndo();
    },
    redo: () => {
      if (editor.canRedo()) edits.onRedo();
    },

    setRailTab: (railTab) => store.set({ railTab }),
    setOverlay,
    openCaptionEditor: openOverWords("captionEditor"),
    openSentenceEditor: openOverWords("sentenceEditor"),
    stageMedia: (path) => void stageMedia(store, path),
    chooseAndStage: async () => {
      const path = await chooseMediaFile(store);
      if (path) editor.stageMedia(path);
    },
    clearStaged: () => store.set({ stagedMedia: null }),
    create: () => createFromStaged(store),
    loadMedia: (path) => loadMedia(store, path),
    replaceMedia: (path) => replaceMedia(store, path),
    chooseAndReplace: async () => {
      const path = await chooseMediaFile(store);
      if (path) await replaceMedia(store, path);
    },
    browse: () => browseMedia(store),
    dropFiles: (paths) => dropFiles(store, paths),
    rename: (name) => renameProject(store, name),
    saveNow,
    leave: (exit) => {
      const s = store.state;
      if (isBusy(s)) {
        services.toast.info(`${statusText(s)} You can leave once it finishes.`);
        return;
      }
      void saveNow();
      exit();
    },
    setActive: (active) => {
      if (active) return;
      store.media.pause();
      void saveNow();
    },
    transcribe: () => transcribe(store),

    setKeepFillers: (keepFillers) => store.updateDoc({ keepFillers }),
    setCleanTranscribe: (cleanTranscribe) => store.updateDoc({ cleanTranscribe }),
    setLanguage: (language) => store.updateDoc({ language }),
    setTranslateToEnglish: (translateToEnglish) => store.updateDoc({ translateToEnglish }),
    changeCleanup: (patch) => store.updateDoc({ audio: { ...store.state.doc.audio, ...patch } }),
    setHearing: (hearing) => store.set({ hearing }),
    setShowCaptions: (showCaptions) => store.set({ showCaptions }),
    setTarget: (target) => store.set({ target }),
    selectCaption,
    setFindOpen: (findOpen) => store.set({ findOpen }),
    setDelayScope: (delayScope) => store.set({ delayScope }),
    seek,
    seekComplete: () => store.set({ seekTime: null }),
    timeUpdate: (currentTime) => store.set({ currentTime }),
    setPlaying: (isPlaying) => store.set({ isPlaying }),
    reframe: (choice) => {
      const info = store.state.doc.videoInfo;
      if (!info || info.audio_only) return;
      store.updateDoc({ videoInfo: reframeMedia(info, choice) });
    },
    changeAudioFrame: (patch) => {
      const info = store.state.doc.videoInfo;
      if (!info || !info.audio_only) return;
      store.updateDoc({ videoInfo: { ...info, ...patch } });
    },
  };
  return editor;
}
