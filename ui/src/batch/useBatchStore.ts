// The batch store as the running app makes it: the bridge's commands, events,
// dialogs and files, the project store, the video exporter, the toasts, and
// the settings as they hold when asked. It lives as long as the page.
import { useState } from "react";
import { allTemplates } from "../gallery/savedTemplates";
import { useAppServices } from "../shell/appServices";
import { exportFiles } from "../shell/exportBackend";
import { BatchStore } from "./batchStore";

/** The page's store: `given` when one is handed in, else one made here once. */
export function useBatchStore(given?: BatchStore): BatchStore {
  const app = useAppServices();
  const [store] = useState(() => {
    if (given) return given;
    const { settings } = app.settings();
    return new BatchStore({
      call: app.call,
      listenEnhance: (handler) => app.listen("enhance-progress", (e) => handler(e.payload)),
      exists: exportFiles.pathExists,
      // Subtitle files never replace what is there; the planning already chose free names.
      createTextFile: (path, text) => exportFiles.writeTextToFile(path, text, { createNew: true }),
      openDialog: app.openDialog,
      saveProject: app.saveProject,
      captureThumbnail: app.captureThumbnail,
      newExporter: exportFiles.newExporter,
      toast: app.toast,
      engine: () => {
        const s = app.settings();
        return { source: s.settings.source, model: s.activeModel, apiKey: s.transcribeKey };
      },
      templates: allTemplates(),
      storage: app.storage,
      defaultLanguage: settings.defaultLanguage,
      vocabulary: typeof settings.vocabulary === "string" ? settings.vocabulary : "",
      usageChanged: app.usageChanged,
    });
  });
  return store;
}
