// Sets the open editor up for its view: makes it over the application's
// services (the export's among them), opens it while the view is mounted,
// follows the autosave setting and the route's visibility, and runs its
// registered shortcuts while it shows. The view lays the panels out over
// what this gives.
import { useEffect, useMemo, useRef, useState } from "react";
import { showSaveDialog, useFileDrop } from "../bridge";
import { isTypingTarget } from "../lib/actions";
import { useLatest } from "../lib/useLatest";
import { useStore } from "../lib/useStore";
import { useSettings } from "../settings/SettingsProvider";
import { useAppServices } from "../shell/appServices";
import { exportFiles } from "../shell/exportBackend";
import { createEditor } from "./editor";
import { keysBlocked, type OpenProject } from "./editorState";
import { dropArmed } from "./flows/media";
import type { TopBarHost } from "./bars/TopBarConnector";
import type { EditorServices } from "./services";
import type { Editor, EditorActionContext } from "./types";

export interface EditorViewProps {
  project: OpenProject;
  initialMedia: string | null;
  isActive: boolean;
  onExit: () => void;
  onOpenSettings: () => void;
  theme: "light" | "dark";
  onToggleTheme: () => void;
  /** Hands the open editor to whoever drives it from outside (the automation hooks). */
  onEditor?: (editor: Editor | null) => void;
}

export interface OpenEditor {
  editor: Editor;
  /** What the registered actions read: the editor and the application's moves around it. */
  context: EditorActionContext;
  topBarHost: TopBarHost;
  /** Files are dragged over the window and the editor takes them. */
  fileOver: boolean;
}

/** The application's services, with the export's dialog, files and exporter and the editor's own log. */
function useServices(): EditorServices {
  const app = useAppServices();
  const settingsStore = useLatest(useSettings());
  const [services] = useState<EditorServices>(() => ({
    ...app,
    exportIO: {
      ...exportFiles,
      saveDialog: (options) => showSaveDialog(options),
      setExportFolder: (exportFolder) => settingsStore.current.updateSettings({ exportFolder }),
    },
    log: (...args) => console.warn(...args),
  }));
  return services;
}

export function useOpenEditor(props: EditorViewProps): OpenEditor {
  const services = useServices();
  const { settings } = useSettings();
  const [editor] = useState(() => createEditor(props.project, props.initialMedia, services));
  const latestProps = useLatest(props);
  const [context] = useState<EditorActionContext>(() => ({
    editor,
    openSettings: () => latestProps.current.onOpenSettings(),
    theme: () => latestProps.current.theme,
    toggleTheme: () => latestProps.current.onToggleTheme(),
  }));
  const topBarHost = useMemo<TopBarHost>(
    () => ({
      theme: props.theme,
      onToggleTheme: () => latestProps.current.onToggleTheme(),
      onOpenSettings: context.openSettings,
      onLeave: () => editor.leave(() => latestProps.current.onExit()),
    }),
    [props.theme, context, editor, latestProps],
  );

  useEffect(() => {
    editor.open();
    const stopWatching = editor.watchWhileShown();
    // The props as they hold when the editor is shown and when it goes, not when it was made.
    const tellEditor = (shown: typeof editor | null) => latestProps.current.onEditor?.(shown);
    tellEditor(editor);
    return () => {
      tellEditor(null);
      stopWatching();
      editor.close();
    };
  }, [editor, latestProps]);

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
      editor.registry.handleKey(e, context, {
        inTextField: isTypingTarget(e.target),
        overlayOpen: keysBlocked(editor.store.state),
      });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [editor, context, props.isActive]);

  const armed = useStore(editor.store, (s) => dropArmed(editor.store, props.isActive, s.job !== null));
  const fileOver = useFileDrop(armed, (paths) => void editor.dropFiles(paths));
  return { editor, context, topBarHost, fileOver };
}
