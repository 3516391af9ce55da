// One open project: its store, the watchers that keep it saved and the
// operations the frame, the panels and the palette call.
import { reframeMedia, type MediaInfo, type ReframeChoice } from "../model/media";
import type { AudioSettings } from "../model/sound";
import { detectGpu, droppedEntriesWarning, initialRailTab, relinkProbe, rememberRailTab } from "./flows/open";
import { browseMedia, chooseMediaFile, createFromStaged, dropFiles, loadMedia, renameProject, replaceMedia, stageMedia } from "./flows/media";
import { Autosaver, settleBeforeClose, thumbnailWatch } from "./flows/save";
import { autoTranscribeWatch, transcribe } from "./flows/transcribe";
import { EditorStore } from "./editorStore";
import { editorCaptions, isBusy, statusText, type EditorState, type OpenProject, type RailTab } from "./editorState";
import type { EditorServices } from "./services";
import type { ChooseFn } from "../shell/ConfirmProvider";

export interface Editor {
  store: EditorStore;
  /** Runs the opening steps and starts the watchers. */
  open: () => void;
  /** The view went away: timers stop, late answers are dropped. */
  close: () => void;
  /** The autosave setting changed. */
  autosaveSettingChanged: () => void;
  /** The window is to close: writes or asks about what is not on disk; false keeps the window. */
  beforeWindowCloses: (choose: ChooseFn) => Promise<boolean>;

  setRailTab: (tab: RailTab) => void;
  stageMedia: (path: string) => void;
  clearStaged: () => void;
  create: () => Promise<void>;
  /** Loads without asking (the file was chosen for this very purpose on the Media tab's empty drop zone). */
  loadMedia: (path: string) => Promise<boolean>;
  /** Replace, browsing and the palette's file choice: ask before clearing words. */
  replaceMedia: (path: string) => Promise<void>;
  chooseAndReplace: () => Promise<void>;
  browse: () => Promise<void>;
  dropFiles: (paths: readonly string[]) => Promise<void>;
  rename: (name: string) => void;
  saveNow: () => Promise<void>;
  /** Leaving the editor: refused while busy, else saves and runs `exit`. */
  leave: (exit: () => void) => void;
  setActive: (active: boolean) => void;
  transcribe: () => Promise<void>;

  setKeepFillers: (on: boolean) => void;
  setCleanTranscribe: (on: boolean) => void;
  setLanguage: (code: string) => void;
  setTranslateToEnglish: (on: boolean) => void;
  changeCleanup: (patch: Partial<AudioSettings>) => void;
  setHearing: (hearing: "enhanced" | "original") => void;
  setShowCaptions: (show: boolean) => void;
  setTarget: (target: "all" | "line") => void;
  selectCaption: (index: number | null) => void;
  setFindOpen: (open: boolean) => void;
  setDelayScope: (scope: "all" | "selected") => void;
  seek: (time: number) => void;
  seekComplete: () => void;
  timeUpdate: (time: number) => void;
  setPlaying: (playing: boolean) => void;
  reframe: (choice: ReframeChoice | null) => void;
  changeAudioFrame: (patch: Partial<Pick<MediaInfo, "width" | "height" | "background">>) => void;
}

export function createEditor(project: OpenProject, initialMedia: string | null, services: EditorServices): Editor {
  const store = new EditorStore(project, initialMedia, services);
  const autosaver = new Autosaver(store, store.openedWithMedia);
  const ends: (() => void)[] = [];
  let opened = false;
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

  const editor: Editor = {
    store,
    open: () => {
      if (opened) return;
      opened = true;
      store.set({ railTab: initialRailTab(store) });
      if (project.dropped) services.toast.warning(droppedEntriesWarning(project.dropped));
      ends.push(store.subscribe(watcher));
      endGuard = services.closeGuards.add({ settle: (choose) => editor.beforeWindowCloses(choose) });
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
    autosaveSettingChanged: () => autosaver.evaluate(),
    beforeWindowCloses: (choose) => settleBeforeClose(store, autosaver, choose),

    setRailTab: (railTab) => store.set({ railTab }),
    stageMedia: (path) => void stageMedia(store, path),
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
    selectCaption: (selectedCaption) => store.set({ selectedCaption }),
    setFindOpen: (findOpen) => store.set({ findOpen }),
    setDelayScope: (delayScope) => store.set({ delayScope }),
    seek: (time) => store.set({ seekTime: time, currentTime: time }),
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
