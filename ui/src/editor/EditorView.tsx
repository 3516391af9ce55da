// The editor route's view of one open project: the top bar over the start
// card or the editor grid (rail, left panel, preview, right panel) with the
// timeline below. State and flows live in the editor store; this view wires
// the services in, draws the state and calls back.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useStore } from "../lib/useStore";
import { showOpenDialog, useFileDrop } from "../bridge";
import { bridgeCall, bridgeListen } from "../shell/bridgeCall";
import { useConfirm } from "../shell/ConfirmProvider";
import { useProjectLibrary } from "../shell/ProjectsProvider";
import { useToast } from "../shell/ToastProvider";
import { useUsage } from "../shell/UsageProvider";
import { useSettings } from "../settings/SettingsProvider";
import { isTypingTarget, type ActionRegistry } from "../lib/actions";
import { EditorEntries, editorActionRegistry, type EditorActionContext } from "./actions";
import { createEditor, type Editor } from "./editor";
import { chooseMediaFile, dropArmed } from "./flows/media";
import { EditorRail, RAIL_SECTIONS } from "./frame/EditorRail";
import { EditorTopBar } from "./frame/EditorTopBar";
import { MediaPanel, type MediaPanelProps } from "./panels/MediaPanel";
import { CaptionsPanel } from "./panels/CaptionsPanel";
import { AudioPanel } from "./panels/AudioPanel";
import { CaptionEditorWindow, SentenceEditorWindow } from "./sentences/SentenceWindows";
import { countProfane } from "../model/textCleanup";
import { ScriptPanel } from "./panels/ScriptPanel";
import { CommandPalette } from "./palette/CommandPalette";
import { ShortcutSheet } from "./palette/ShortcutSheet";
import { generatedCommands, orderActionRows, type PaletteCommand } from "./palette/paletteCommands";
import { loadSavedTemplates } from "../gallery/savedTemplates";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { ExportDialog } from "./exportDialog/ExportDialog";
import { useExportStart } from "./exportDialog/useExportStart";
import { EditorRightPanel } from "../gallery/EditorRightPanel";
import { startEditorRuns } from "./flows/runs";
import { createEditCommands, type EditCommands } from "./history/editCommands";
import { editActions, keysBlocked } from "./history/editActions";
import { EditorStage } from "./stage/EditorStage";
import { EditorTimeline } from "./timeline/EditorTimeline";
import { CountRenders } from "./CountRenders";
import {
  activeWordsOf,
  canExport,
  canExportSubtitles,
  cleanedAudioOf,
  hasMedia,
  isBusy,
  startCardShown,
  statusText,
  type EditorOverlays,
  type EditorState,
  type OpenProject,
  type RailTab,
} from "./editorState";
import type { EditorServices, EditorSettings } from "./services";
import "./EditorView.css";

/** What other parts of the editor plug into: the store and flows, the typed entries, the registered actions. */
export interface EditorHandle {
  editor: Editor;
  entries: EditorEntries;
  registry: ActionRegistry<EditorActionContext>;
  context: EditorActionContext;
  /** Every caption edit, each recording its undo step. */
  commands: EditCommands;
}

export interface EditorViewProps {
  project: OpenProject;
  initialMedia: string | null;
  isActive: boolean;
  onExit: () => void;
  onOpenSettings: () => void;
  theme: "light" | "dark";
  onToggleTheme: () => void;
  /** Hands the open editor to whoever drives it from outside (the automation hooks). */
  onEditor?: (editor: EditorHandle | null) => void;
}

const hasActiveWords = (s: EditorState) => activeWordsOf(s.doc).length > 0;

const LOCKED_WITHOUT_WORDS: readonly RailTab[] = ["translate"];
const NOTHING_LOCKED: readonly RailTab[] = [];

function useServices(): EditorServices {
  const settingsStore = useSettings();
  const projects = useProjectLibrary();
  const toast = useToast();
  const confirm = useConfirm();
  const usage = useUsage();
  // The flows read what holds when they run, not when the editor was made.
  const latest = useRef({ settingsStore, projects, toast, confirm, usage });
  latest.current = { settingsStore, projects, toast, confirm, usage };
  const [services] = useState<EditorServices>(() => ({
    call: bridgeCall,
    listen: bridgeListen,
    openDialog: (options) => showOpenDialog(options),
    toast: {
      success: (m) => latest.current.toast.success(m),
      error: (m) => latest.current.toast.error(m),
      info: (m) => latest.current.toast.info(m),
      warning: (m) => latest.current.toast.warning(m),
    },
    confirm: (options) => latest.current.confirm(options),
    settings: (): EditorSettings => {
      const s = latest.current.settingsStore;
      return { settings: s.settings, activeModel: s.activeModel, transcribeKey: s.transcribeKey };
    },
    saveProject: (data, meta) => latest.current.projects.saveProject(data, meta),
    captureThumbnail: (id, path, at) => latest.current.projects.captureThumbnail(id, path, at),
    storage: typeof localStorage === "undefined" ? null : localStorage,
    usageChanged: () => void latest.current.usage.refresh(),
    log: (...args) => console.warn(...args),
  }));
  return services;
}

/** Re-draws when an entry is filled or emptied. */
function useEntriesVersion(entries: EditorEntries): number {
  return useSyncExternalStore(entries.subscribe, entries.getVersion, entries.getVersion);
}

const PLAYHEAD_KEYS = new Set<keyof EditorState>(["currentTime", "seekTime", "isPlaying"]);
const selectAll = (s: EditorState) => s;
function equalButPlayhead(a: EditorState, b: EditorState): boolean {
  for (const key of Object.keys(a) as (keyof EditorState)[]) {
    if (!PLAYHEAD_KEYS.has(key) && a[key] !== b[key]) return false;
  }
  return true;
}

const selectTime = (s: EditorState) => s.currentTime;

/** Draws its child with the playhead, so time updates redraw only what shows time. */
function AtPlayhead({ store, children }: { store: Editor["store"]; children: (time: number) => ReactNode }) {
  return <>{children(useStore(store, selectTime))}</>;
}

function setOverlay(store: Editor["store"], name: keyof EditorOverlays, open: boolean): void {
  if (store.state.overlays[name] !== open) store.set({ overlays: { ...store.state.overlays, [name]: open } });
}

/** The palette's list, built from the editor as it is now: the registered actions and panels, then the generated groups. */
function paletteCommands(registry: ActionRegistry<EditorActionContext>, context: EditorActionContext, commands: EditCommands): PaletteCommand[] {
  return [
    ...orderActionRows(registry.rows(context)),
    ...generatedCommands({ saved: loadSavedTemplates(), builtIn: BUILT_IN_TEMPLATES, onStyleChange: commands.onStyleChange }),
  ];
}

/** The palette with its list made once, when it opens. */
function PaletteHost({ build, onClose }: { build: () => PaletteCommand[]; onClose: () => void }) {
  const [commands] = useState(build);
  return <CommandPalette commands={commands} onClose={onClose} />;
}

const LEFT_PANEL_IDS: Record<RailTab, string> = { media: "MediaPanel", text: "CaptionsPanel", audio: "AudioPanel", translate: "ScriptPanel" };

const PANEL_TITLES: Record<RailTab, string> = Object.fromEntries(RAIL_SECTIONS.map((s) => [s.id, s.label])) as Record<RailTab, string>;

export function EditorView(props: EditorViewProps) {
  const services = useServices();
  const { settings, activeModel, transcribeKey, updateSettings, llm } = useSettings();
  // The chat settings as they are when a run starts; they carry the key and are never logged.
  const latestLlm = useRef(llm);
  latestLlm.current = llm;
  const [editor] = useState(() => createEditor(props.project, props.initialMedia, services));
  const [entries] = useState(() => new EditorEntries());
  const [registry] = useState(editorActionRegistry);
  const latestProps = useRef(props);
  latestProps.current = props;
  const [context] = useState<EditorActionContext>(() => ({
    editor,
    entries,
    openSettings: () => latestProps.current.onOpenSettings(),
    theme: () => latestProps.current.theme,
    toggleTheme: () => latestProps.current.onToggleTheme(),
  }));
  const [commands] = useState(() => createEditCommands(editor));
  const { store } = editor;
  const exportStart = useExportStart(store, entries);
  useEntriesVersion(entries);
  useSyncExternalStore(commands.history.subscribe, commands.history.getVersion, commands.history.getVersion);
  // Everything but the playhead: time updates redraw only the parts that show time.
  const state = useStore(store, selectAll, equalButPlayhead);

  const openOverlay = (name: "captionEditor" | "sentenceEditor") => store.set({ overlays: { ...store.state.overlays, [name]: true } });

  useEffect(() => {
    editor.open();
    const ends = [
      registry.register(...editActions(commands)),
      entries.fill("undo", () => commands.onUndo(), () => commands.history.canUndo()),
      entries.fill("redo", () => commands.onRedo(), () => commands.history.canRedo()),
      entries.fill("openCaptionEditor", () => openOverlay("captionEditor"), hasActiveWords),
      entries.fill("openSentenceEditor", () => openOverlay("sentenceEditor"), hasActiveWords),
      entries.fill("openPalette", () => setOverlay(store, "palette", true)),
      entries.fill("openShortcuts", () => setOverlay(store, "shortcuts", true)),
      commands.watch(),
      startEditorRuns(store, entries, { llm: () => latestLlm.current, pushUndo: (label) => commands.pushUndo(label) }),
    ];
    latestProps.current.onEditor?.({ editor, entries, registry, context, commands });
    return () => {
      latestProps.current.onEditor?.(null);
      ends.forEach((end) => end());
      editor.close();
    };
    // One editor per view; its services read the latest values themselves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, entries, registry, context, commands]);

  // The autosave rule runs again when its setting changes.
  const firstAutosave = useRef(true);
  useEffect(() => {
    if (firstAutosave.current) {
      firstAutosave.current = false;
      return;
    }
    editor.autosaveSettingChanged();
  }, [editor, settings.autosave]);

  // Hidden: pause and save.
  const wasActive = useRef(props.isActive);
  useEffect(() => {
    if (wasActive.current && !props.isActive) editor.setActive(false);
    wasActive.current = props.isActive;
  }, [editor, props.isActive]);

  // Registered shortcuts, while the editor shows.
  useEffect(() => {
    if (!props.isActive) return;
    const onKey = (e: KeyboardEvent) => {
      registry.handleKey(e, context, { inTextField: isTypingTarget(e.target), overlayOpen: keysBlocked(store.state) });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [registry, context, store, props.isActive]);

  const armed = dropArmed(store, props.isActive, state.job !== null);
  const stageEdits = useMemo(
    () => ({ onStyleChange: commands.onStyleChange, onCaptionDrag: (group: number, x: number, y: number) => commands.onCaptionDrag(group, { x, y }) }),
    [commands],
  );
  const fileOver = useFileDrop(armed, (paths) => void editor.dropFiles(paths));

  const words = activeWordsOf(state.doc);
  const transcript = state.doc.words;
  const profaneCount = useMemo(() => countProfane(transcript), [transcript]);
  const busy = isBusy(state);
  const status = statusText(state);

  const transcriptionProps = useMemo(
    () => ({
      source: settings.source,
      activeModel,
      transcribeKey,
      autoTranscribe: settings.autoTranscribe !== false,
      onAutoTranscribeChange: (on: boolean) => updateSettings({ autoTranscribe: on }),
    }),
    [settings.source, settings.autoTranscribe, activeModel, transcribeKey, updateSettings],
  );

  const mediaProps = (s: EditorState): Omit<MediaPanelProps, "variant" | "onChooseFile"> => ({
    videoInfo: s.doc.videoInfo,
    stagedMedia: s.stagedMedia,
    fileOver,
    isLoadingVideo: s.isLoadingVideo,
    isTranscribing: s.isTranscribing,
    transcribeCleaning: s.transcribeCleaning,
    hasWords: s.doc.words.length > 0,
    language: s.doc.language,
    translateToEnglish: s.doc.translateToEnglish,
    keepFillers: s.doc.keepFillers,
    cleanTranscribe: s.doc.cleanTranscribe,
    ...transcriptionProps,
    onReframe: editor.reframe,
    onAudioFrameChange: editor.changeAudioFrame,
    onLanguageChange: editor.setLanguage,
    onTranslateToEnglishChange: editor.setTranslateToEnglish,
    onKeepFillersChange: editor.setKeepFillers,
    onCleanTranscribeChange: editor.setCleanTranscribe,
    onTranscribe: () => void editor.transcribe(),
    onOpenSettings: props.onOpenSettings,
    onClearStaged: editor.clearStaged,
    onCreate: () => void editor.create(),
  });

  const stageFile = async () => {
    const path = await chooseMediaFile(store);
    if (path) editor.stageMedia(path);
  };

  let leftPanel: ReactNode;
  switch (state.railTab) {
    case "media":
      leftPanel = (
        <MediaPanel
          variant="panel"
          {...mediaProps(state)}
          // An empty drop zone loads at once; Replace asks before clearing words.
          onChooseFile={() => void (state.doc.videoInfo ? editor.chooseAndReplace() : editor.browse())}
        />
      );
      break;
    case "text":
      leftPanel = (
        <AtPlayhead store={store}>
          {(currentTime) => (
        <CaptionsPanel
          words={words}
          style={state.doc.style}
          currentTime={currentTime}
          language={state.doc.language}
          scriptMode={state.doc.scriptMode}
          captionsEnabled={state.showCaptions}
          selectedCaption={state.selectedCaption}
          delay={state.delay}
          delayScope={state.delayScope}
          canReset={state.doc.pristineWords !== null}
          canRegenerate={Boolean(state.doc.videoPath)}
          isTranscribing={state.isTranscribing}
          findOpen={state.findOpen}
          onCaptionsEnabledChange={editor.setShowCaptions}
          onStyleChange={commands.onStyleChange}
          onSeek={editor.seek}
          onWordEdit={commands.onWordEdit}
          onHeroWord={commands.onHeroWord}
          onRowBreak={commands.onRowBreak}
          onSelectCaption={editor.selectCaption}
          onDelayScopeChange={commands.onDelayScopeChange}
          onDelayPreview={commands.onDelayPreview}
          onDelayCommit={commands.onDelayCommit}
          onReset={commands.onReset}
          onRegenerate={() => void editor.transcribe()}
          onOpenEditor={() => entries.call("openSentenceEditor", store.state)}
          onOpenCaptionEditor={() => entries.call("openCaptionEditor", store.state)}
          onClearLineStyle={commands.onClearLineStyle}
          onFindOpenChange={editor.setFindOpen}
          onReplaceAll={commands.onReplaceAll}
        />
          )}
        </AtPlayhead>
      );
      break;
    case "audio":
      leftPanel = (
        <AudioPanel
          videoInfo={state.doc.videoInfo}
          words={words}
          profaneCount={profaneCount}
          cuts={state.doc.cuts}
          speech={state.speech && state.speech.path === state.doc.videoPath ? state.speech.ranges : null}
          isDetecting={state.isDetecting}
          keepFillers={state.doc.keepFillers}
          audio={state.doc.audio}
          enhanceProgress={state.enhanceProgress}
          enhanceError={state.enhanceError}
          cleanedReady={cleanedAudioOf(state) !== null}
          hearing={state.hearing}
          onDetectSpeech={() => entries.call("detectSpeech", store.state)}
          onCutSilences={(ranges, count) => entries.call("cutSilences", store.state, ranges, count)}
          onCutFillers={(fillers) => entries.call("cutFillers", store.state, fillers)}
          onRemoveCuts={() => entries.call("removeCuts", store.state)}
          onOpenMediaTab={() => editor.setRailTab("media")}
          onCleanupChange={editor.changeCleanup}
          onRetryEnhance={() => entries.call("retryEnhance", store.state)}
          onHearingChange={editor.setHearing}
        />
      );
      break;
    case "translate":
      leftPanel = (
        <ScriptPanel
          hasWords={state.doc.words.length > 0}
          language={state.doc.language}
          scriptMode={state.doc.scriptMode}
          translationTargetLang={state.doc.translationTargetLang}
          isTransliterating={state.isTransliterating}
          transliterateProgress={state.transliterateProgress}
          isTranslating={state.isTranslating}
          translateProgress={state.translateProgress}
          onOpenMedia={() => editor.setRailTab("media")}
          onScriptModeChange={(mode) => entries.call("setScriptMode", store.state, mode)}
          onTranslate={(target) => entries.call("translate", store.state, target)}
        />
      );
      break;
  }

  const exportReady = canExport(state) && entries.enabled("exportVideo", state);
  const subtitlesReady = canExportSubtitles(state) && entries.enabled("exportSubtitles", state);

  return (
    <div className="editor" data-project={state.doc.id}>
      <CountRenders id="TopBar">
      <EditorTopBar
        projectName={state.projectName}
        onRename={editor.rename}
        saveState={state.saveState}
        savedAt={state.savedAt}
        status={status}
        isBusy={busy}
        hasMedia={hasMedia(state)}
        wordCount={words.length}
        canUndo={entries.enabled("undo", state)}
        canRedo={entries.enabled("redo", state)}
        onUndo={() => entries.call("undo", store.state)}
        onRedo={() => entries.call("redo", store.state)}
        onStepClick={(step) => editor.setRailTab(step === "style" ? "text" : "media")}
        canExport={exportReady}
        isExporting={state.isExporting}
        exportProgress={state.exportProgress}
        canExportSubtitles={subtitlesReady}
        encoder={state.gpu.name}
        videoInfo={state.doc.videoInfo}
        exportQuality={settings.exportQuality}
        onExportQualityChange={(exportQuality) => updateSettings({ exportQuality })}
        exportFormat={settings.exportFormat}
        onExportFormatChange={(exportFormat) => updateSettings({ exportFormat })}
        theme={props.theme}
        onToggleTheme={props.onToggleTheme}
        onBackToProjects={() => editor.leave(props.onExit)}
        onOpenSettings={props.onOpenSettings}
        onOpenPalette={() => entries.call("openPalette", store.state)}
        onOpenShortcuts={() => entries.call("openShortcuts", store.state)}
        onExport={() => entries.call("exportVideo", store.state)}
        onExportSubtitles={(format) => entries.call("exportSubtitles", store.state, format)}
      />
      </CountRenders>
      {startCardShown(state) ? (
        <div className="editor__start">
          <div className="start-card">
            <MediaPanel variant="start" {...mediaProps(state)} onChooseFile={() => void stageFile()} />
          </div>
        </div>
      ) : (
        <div className="editor__main">
          <div className="editor__grid">
            <CountRenders id="Rail">
              <EditorRail active={state.railTab} onChange={editor.setRailTab} lockedTabs={state.doc.words.length === 0 ? LOCKED_WITHOUT_WORDS : NOTHING_LOCKED} />
            </CountRenders>
            <section className="editor__panel" data-panel={state.railTab}>
              <div className="panel-head">
                <span className="panel-head__title">{PANEL_TITLES[state.railTab]}</span>
              </div>
              <div className="panel-body">
                <CountRenders id={LEFT_PANEL_IDS[state.railTab]}>{leftPanel}</CountRenders>
              </div>
            </section>
            <div className="editor__stage">
              <CountRenders id="Stage">
                <EditorStage editor={editor} active={props.isActive} fileOver={fileOver} edits={stageEdits} />
              </CountRenders>
            </div>
            <aside className="editor__right">
              <CountRenders id="RightPanel">
                <EditorRightPanel editor={editor} commands={commands} />
              </CountRenders>
            </aside>
          </div>
          <div className="editor__timeline" data-part="timeline">
            <CountRenders id="Timeline">
              <EditorTimeline editor={editor} edits={commands} />
            </CountRenders>
          </div>
        </div>
      )}
      {state.overlays.captionEditor && <CaptionEditorWindow editor={editor} commands={commands} />}
      {state.overlays.sentenceEditor && <SentenceEditorWindow editor={editor} commands={commands} />}
      {state.overlays.palette && (
        <PaletteHost build={() => paletteCommands(registry, context, commands)} onClose={() => setOverlay(store, "palette", false)} />
      )}
      {state.overlays.shortcuts && <ShortcutSheet onClose={() => setOverlay(store, "shortcuts", false)} />}
      {state.job !== null && (
        <ExportDialog
          job={state.job}
          progress={state.exportProgress}
          onCancel={() => exportStart.cancel()}
          onRetry={() => void exportStart.retry()}
          onClose={() => exportStart.close()}
          onOpen={() => void exportStart.openResult()}
          onReveal={() => void exportStart.openResult(true)}
        />
      )}
    </div>
  );
}
