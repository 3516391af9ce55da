// The batch store as the running app makes it: the bridge's commands, events,
// dialogs and files, the project store, the video exporter, the toasts, and
// the settings as they hold when asked. It lives as long as the page.
import { useRef, useState } from "react";
import { pathExists, showOpenDialog, writeTextToFile } from "../bridge";
import { VideoExporter } from "../export/videoExporter";
import { loadSavedTemplates } from "../gallery/savedTemplates";
import { pageStorage } from "../lib/storage";
import { useSettings } from "../settings/SettingsProvider";
import { bridgeCall, bridgeListen } from "../shell/bridgeCall";
import { exporterDeps } from "../shell/exportBackend";
import { useProjectLibrary } from "../shell/ProjectsProvider";
import { useToast } from "../shell/ToastProvider";
import { useUsage } from "../shell/UsageProvider";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { BatchStore } from "./batchStore";

/** The page's store: `given` when one is handed in, else one made here once. */
export function useBatchStore(given?: BatchStore): BatchStore {
  const settingsStore = useSettings();
  const projects = useProjectLibrary();
  const toast = useToast();
  const usage = useUsage();
  const latest = useRef({ settingsStore, toast, usage });
  latest.current = { settingsStore, toast, usage };
  const [store] = useState(
    () =>
      given ??
      new BatchStore({
        call: bridgeCall,
        listenEnhance: (handler) => bridgeListen("enhance-progress", (e) => handler(e.payload)),
        exists: (path) => pathExists(path),
        // Subtitle files never replace what is there; the planning already chose free names.
        createTextFile: (path, text) => writeTextToFile(path, text, { createNew: true }),
        openDialog: (options) => showOpenDialog(options),
        saveProject: (data, meta) => projects.saveProject(data, meta),
        captureThumbnail: (id, path, at) => projects.captureThumbnail(id, path, at),
        newExporter: () => new VideoExporter(exporterDeps),
        toast: {
          success: (m) => latest.current.toast.success(m),
          error: (m) => latest.current.toast.error(m),
          info: (m) => latest.current.toast.info(m),
          warning: (m) => latest.current.toast.warning(m),
        },
        engine: () => {
          const s = latest.current.settingsStore;
          return { source: s.settings.source, model: s.activeModel, apiKey: s.transcribeKey };
        },
        templates: [...loadSavedTemplates(), ...BUILT_IN_TEMPLATES],
        storage: pageStorage(),
        defaultLanguage: settingsStore.settings.defaultLanguage,
        vocabulary: typeof settingsStore.settings.vocabulary === "string" ? settingsStore.settings.vocabulary : "",
        usageChanged: () => void latest.current.usage.refresh(),
      }),
  );
  return store;
}
