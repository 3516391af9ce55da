// The editor route's view of one open project: the top bar over the start
// card or the editor grid (rail, left panel, preview, right panel) with the
// timeline below. State and flows live in the editor store; this view wires
// the services in and lays the panels out. Each panel has its connector,
// which reads its own slice of the store, so a change redraws only the panels
// that show it.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { shallowEqual } from "../lib/store";
import { useStore } from "../lib/useStore";
import { showOpenDialog, useFileDrop } from "../bridge";
import { bridgeCall, bridgeListen } from "../shell/bridgeCall";
import { useConfirm } from "../shell/ConfirmProvider";
import { closeGuards } from "../shell/windowClose";
import { useProjectLibrary } from "../shell/ProjectsProvider";
import { useToast } from "../shell/ToastProvider";
import { useUsage } from "../shell/UsageProvider";
import { useSettings } from "../settings/SettingsProvider";
import { isTypingTarget, type ActionRegistry } from "../lib/actions";
import { EditorEntries, editorActionRegistry, type EditorActionContext } from "./actions";
import { createEditor, type Editor } from "./editor";
import { dropArmed } from "./flows/media";
import { RAIL_SECTIONS } from "./frame/EditorRail";
import { RailConnector } from "./frame/RailConnector";
import { TopBarConnector, type TopBarHost } from "./frame/TopBarConnector";
import { AudioPanelConnector } from "./panels/AudioPanelConnector";
import { CaptionsPanelConnector } from "./panels/CaptionsPanelConnector";
import { MediaPanelConnector } from "./panels/MediaPanelConnector";
import { ScriptPanelConnector } from "./panels/ScriptPanelConnector";
import type { EditorParts } from "./parts";
import { CaptionEditorWindow, SentenceEditorWindow } from "./sentences/SentenceWindows";
import { CommandPalette } from "./palette/CommandPalette";
import { ShortcutSheet } from "./palette/ShortcutSheet";
import { generatedCommands, orderActionRows, type PaletteCommand } from "./palette/paletteCommands";
import { loadSavedTemplates } from "../gallery/savedTemplates";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { ExportDialog } from "./exportDialog/ExportDialog";
import { useExportStart } from "./exportDialog/useExportStart";
import type { ExportStart } from "./flows/exportStart";
import { EditorRightPanel } from "./panels/EditorRightPanel";
import { startEditorRuns } from "./flows/runs";
import { createEditCommands, type EditCommands } from "./history/editCommands";
import { editActions, keysBlocked } from "./history/editActions";
import { EditorStage } from "./stage/EditorStage";
import { EditorTimeline } from "./timeline/EditorTimeline";
import { CountRenders } from "./CountRenders";
import { activeWordsOf, startCardShown, type EditorOverlays, type EditorState, type OpenProject, type RailTab } from "./editorState";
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
    closeGuards,
    usageChanged: () => void latest.current.usage.refresh(),
    log: (...args) => console.warn(...args),
  }));
  return services;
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

/** The left panel of the open tab. */
function LeftPanel({ tab, parts, fileOver, onOpenSettings }: { tab: RailTab; parts: EditorParts; fileOver: boolean; onOpenSettings: () => void }) {
  switch (tab) {
    case "media":
      return <MediaPanelConnector parts={parts} variant="panel" fileOver={fileOver} onOpenSettings={onOpenSettings} />;
    case "text":
      return <CaptionsPanelConnector parts={parts} />;
    case "audio":
      return <AudioPanelConnector parts={parts} />;
    case "translate":
      return <ScriptPanelConnector parts={parts} />;
  }
}

// The stage, the right panel and the timeline read the store themselves: drawn again only when their props change.
const StagePanel = memo(EditorStage);
const RightPanel = memo(EditorRightPanel);
const TimelinePanel = memo(EditorTimeline);

/** The export dialog over the editor while a job is shown, with its progress. */
function ExportDialogHost({ editor, exportStart }: { editor: Editor; exportStart: ExportStart }) {
  const job = useStore(editor.store, (s) => s.job);
  const progress = useStore(editor.store, (s) => s.exportProgress);
  if (job === null) return null;
  return (
    <ExportDialog
      job={job}
      progress={progress}
      onCancel={() => exportStart.cancel()}
      onRetry={() => void exportStart.retry()}
      onClose={() => exportStart.close()}
      onOpen={() => void exportStart.openResult()}
      onReveal={() => void exportStart.openResult(true)}
    />
  );
}

/** What the layout itself depends on; the panels read the rest. */
const selectLayout = (s: EditorState) => ({
  id: s.doc.id,
  railTab: s.railTab,
  startCard: startCardShown(s),
  overlays: s.overlays,
  exportShown: s.job !== null,
});

export function EditorView(props: EditorViewProps) {
  const services = useServices();
  const { settings, llm } = useSettings();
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
  const [parts] = useState<EditorParts>(() => ({ editor, entries, commands }));
  const { store } = editor;
  const exportStart = useExportStart(store, entries);
  const layout = useStore(store, selectLayout, shallowEqual);
  const openSettings = context.openSettings;
  const topBarHost = useMemo<TopBarHost>(
    () => ({
      theme: props.theme,
      onToggleTheme: () => latestProps.current.onToggleTheme(),
      onOpenSettings: openSettings,
      onLeave: () => editor.leave(() => latestProps.current.onExit()),
    }),
    [props.theme, openSettings, editor],
  );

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

  const armed = useStore(store, () => dropArmed(store, props.isActive, layout.exportShown));
  const fileOver = useFileDrop(armed, (paths) => void editor.dropFiles(paths));
  const stageEdits = useMemo(
    () => ({ onStyleChange: commands.onStyleChange, onCaptionDrag: (group: number, x: number, y: number) => commands.onCaptionDrag(group, { x, y }) }),
    [commands],
  );

  return (
    <div className="editor" data-project={layout.id}>
      <CountRenders id="TopBar">
        <TopBarConnector parts={parts} host={topBarHost} />
      </CountRenders>
      {layout.startCard ? (
        <div className="editor__start">
          <div className="start-card">
            <MediaPanelConnector parts={parts} variant="start" fileOver={fileOver} onOpenSettings={openSettings} />
          </div>
        </div>
      ) : (
        <div className="editor__main">
          <div className="editor__grid">
            <CountRenders id="Rail">
              <RailConnector editor={editor} />
            </CountRenders>
            <section className="editor__panel" data-panel={layout.railTab}>
              <div className="panel-head">
                <span className="panel-head__title">{PANEL_TITLES[layout.railTab]}</span>
              </div>
              <div className="panel-body">
                <CountRenders id={LEFT_PANEL_IDS[layout.railTab]}>
                  <LeftPanel tab={layout.railTab} parts={parts} fileOver={fileOver} onOpenSettings={openSettings} />
                </CountRenders>
              </div>
            </section>
            <div className="editor__stage">
              <CountRenders id="Stage">
                <StagePanel editor={editor} active={props.isActive} fileOver={fileOver} edits={stageEdits} />
              </CountRenders>
            </div>
            <aside className="editor__right">
              <CountRenders id="RightPanel">
                <RightPanel editor={editor} commands={commands} />
              </CountRenders>
            </aside>
          </div>
          <div className="editor__timeline" data-part="timeline">
            <CountRenders id="Timeline">
              <TimelinePanel editor={editor} edits={commands} />
            </CountRenders>
          </div>
        </div>
      )}
      {layout.overlays.captionEditor && <CaptionEditorWindow editor={editor} commands={commands} />}
      {layout.overlays.sentenceEditor && <SentenceEditorWindow editor={editor} commands={commands} />}
      {layout.overlays.palette && (
        <PaletteHost build={() => paletteCommands(registry, context, commands)} onClose={() => setOverlay(store, "palette", false)} />
      )}
      {layout.overlays.shortcuts && <ShortcutSheet onClose={() => setOverlay(store, "shortcuts", false)} />}
      {layout.exportShown && <ExportDialogHost editor={editor} exportStart={exportStart} />}
    </div>
  );
}
