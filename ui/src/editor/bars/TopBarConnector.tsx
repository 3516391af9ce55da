// The top bar in the editor: the project's name, save line, status, undo and
// redo, steps and export read from the editor, its undo history and its export
// slot; the theme and leaving come from the view that hosts the editor.
import { memo, useMemo, useSyncExternalStore } from "react";
import { shallowEqual } from "../../lib/store";
import { useSettings } from "../../settings/SettingsProvider";
import {
  activeWordsOf,
  canExport,
  canExportSubtitles,
  hasMedia,
  isBusy,
  statusText,
  type EditorState,
} from "../editorState";
import type { Editor } from "../types";
import { useEditorState } from "../useEditorState";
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

const selectBar = (s: EditorState) => ({
  projectName: s.projectName,
  saveState: s.saveState,
  savedAt: s.savedAt,
  status: statusText(s),
  isBusy: isBusy(s),
  hasMedia: hasMedia(s),
  wordCount: activeWordsOf(s.doc).length,
  canExport: canExport(s),
  isExporting: s.isExporting,
  exportProgress: s.exportProgress,
  canExportSubtitles: canExportSubtitles(s),
  encoder: s.gpu.name,
  videoInfo: s.doc.videoInfo,
});

export const TopBarConnector = memo(function TopBarConnector({ editor, host }: { editor: Editor; host: TopBarHost }) {
  // The export port registered or taken out changes what the bar offers; a step recorded or undone
  // only when it changes whether there is something to undo or redo.
  const exportPortIn = useSyncExternalStore(editor.exportSlot.subscribe, editor.exportSlot.registered);
  const canUndo = useSyncExternalStore(editor.history.subscribe, editor.canUndo);
  const canRedo = useSyncExternalStore(editor.history.subscribe, editor.canRedo);
  const view = useEditorState(editor, selectBar, shallowEqual);
  const { settings, updateSettings } = useSettings();
  const calls = useMemo(
    () => ({
      onRename: editor.rename,
      onUndo: editor.undo,
      onRedo: editor.redo,
      onStepClick: (step: StepId) => editor.setRailTab(step === "style" ? "text" : "media"),
      onExportQualityChange: (exportQuality: string) => updateSettings({ exportQuality }),
      onExportFormatChange: (exportFormat: string) => updateSettings({ exportFormat }),
      onOpenPalette: () => editor.setOverlay("palette", true),
      onOpenShortcuts: () => editor.setOverlay("shortcuts", true),
      onExport: () => void editor.exportSlot.exportVideo(),
      onExportSubtitles: (format: string) => void editor.exportSlot.saveSubtitles(format),
    }),
    [editor, updateSettings],
  );
  return (
    <EditorTopBar
      {...view}
      {...calls}
      canExport={view.canExport && exportPortIn}
      canExportSubtitles={view.canExportSubtitles && exportPortIn}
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
