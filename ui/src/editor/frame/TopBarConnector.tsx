// The top bar in the editor: the project's name, save line, status, undo and
// redo, steps and export read from the editor store, the entries and the undo
// history; the theme and leaving come from the view that hosts the editor.
import { memo, useMemo, useSyncExternalStore } from "react";
import { shallowEqual } from "../../lib/store";
import { useStore } from "../../lib/useStore";
import { useSettings } from "../../settings/SettingsProvider";
import { activeWordsOf, canExport, canExportSubtitles, hasMedia, isBusy, statusText, type EditorState } from "../editorState";
import type { EditorParts } from "../parts";
import { EditorTopBar } from "./EditorTopBar";
import type { StepId } from "./steps";

/** What the top bar gets from the view around the editor, each call stable for the editor's life. */
export interface TopBarHost {
  theme: "light" | "dark";
  onToggleTheme: () => void;
  onOpenSettings: () => void;
  /** Leaving for the projects: refused while the editor is busy. */
  onLeave: () => void;
}

export const TopBarConnector = memo(function TopBarConnector({ parts, host }: { parts: EditorParts; host: TopBarHost }) {
  const { editor, entries, commands } = parts;
  const { store } = editor;
  // An entry filled or emptied changes what the bar offers; a step recorded or undone only when it
  // changes whether there is something to undo or redo.
  useSyncExternalStore(entries.subscribe, entries.getVersion, entries.getVersion);
  const history = commands.history;
  const canUndo = useSyncExternalStore(history.subscribe, () => entries.enabled("undo", store.state));
  const canRedo = useSyncExternalStore(history.subscribe, () => entries.enabled("redo", store.state));
  const view = useStore(
    store,
    (s: EditorState) => ({
      projectName: s.projectName,
      saveState: s.saveState,
      savedAt: s.savedAt,
      status: statusText(s),
      isBusy: isBusy(s),
      hasMedia: hasMedia(s),
      wordCount: activeWordsOf(s.doc).length,
      canExport: canExport(s) && entries.enabled("exportVideo", s),
      isExporting: s.isExporting,
      exportProgress: s.exportProgress,
      canExportSubtitles: canExportSubtitles(s) && entries.enabled("exportSubtitles", s),
      encoder: s.gpu.name,
      videoInfo: s.doc.videoInfo,
    }),
    shallowEqual,
  );
  const { settings, updateSettings } = useSettings();
  const calls = useMemo(
    () => ({
      onRename: editor.rename,
      onUndo: () => void entries.call("undo", store.state),
      onRedo: () => void entries.call("redo", store.state),
      onStepClick: (step: StepId) => editor.setRailTab(step === "style" ? "text" : "media"),
      onExportQualityChange: (exportQuality: string) => updateSettings({ exportQuality }),
      onExportFormatChange: (exportFormat: string) => updateSettings({ exportFormat }),
      onOpenPalette: () => void entries.call("openPalette", store.state),
      onOpenShortcuts: () => void entries.call("openShortcuts", store.state),
      onExport: () => void entries.call("exportVideo", store.state),
      onExportSubtitles: (format: string) => void entries.call("exportSubtitles", store.state, format),
    }),
    [editor, entries, store, updateSettings],
  );
  return (
    <EditorTopBar
      {...view}
      {...calls}
      canUndo={canUndo}
      canRedo={canRedo}
      exportQuality={settings.exportQuality}
      exportFormat={settings.exportFormat}
      theme={host.theme}
      onToggleTheme={host.onToggleTheme}
      onBackToProjects={host.onLeave}
      onOpenSettings={host.onOpenSettings}
    />
  );
});
