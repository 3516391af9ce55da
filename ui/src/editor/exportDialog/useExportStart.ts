// The editor's export start as the running app wires it: the native save
// dialog, the path test and text write of the bridge, the export folder
// setting, and a video exporter over the bridge for each run; registered as the
// editor's export port while it runs. A counted export reads the usage figures again.
import { useEffect, useRef, useState } from "react";
import { pathExists, showSaveDialog, writeTextToFile } from "../../bridge";
import { VideoExporter } from "../../export";
import { useSettings } from "../../settings/SettingsProvider";
import { exporterDeps } from "../../shell/exportBackend";
import { closeGuards } from "../../shell/windowClose";
import { ExportStart } from "../flows/exportStart";
import type { Editor } from "../types";

export function useExportStart(editor: Editor): ExportStart {
  const { store } = editor;
  const { updateSettings } = useSettings();
  const latest = useRef(updateSettings);
  latest.current = updateSettings;
  const [start] = useState(
    () =>
      new ExportStart(store, {
        saveDialog: (options) => showSaveDialog(options),
        pathExists: (path) => pathExists(path),
        writeTextToFile: (path, text) => writeTextToFile(path, text),
        setExportFolder: (exportFolder) => latest.current({ exportFolder }),
        newExporter: () => new VideoExporter(exporterDeps),
        // The pages' usage figures count the export once the backend has.
        exportCounted: () => store.services.usageChanged?.(),
      }),
  );
  useEffect(() => {
    const empties = [
      editor.exports.register({
        exportVideo: () => start.onExport(),
        saveSubtitles: (format) => start.saveSubtitles(format),
      }),
      // Closing the window stops a running export first, after asking.
      closeGuards.add({ running: () => store.state.isExporting, stop: () => start.stop() }),
    ];
    return () => empties.forEach((empty) => empty());
  }, [editor, store, start]);
  return start;
}
