// The video exporter's calls in the running app: the bridge's commands and
// events, and frame sources that list fonts through the backend; and the files
// and exporter every export goes through, the editor's and batch mode's alike.
import { convertFileSrc, pathExists, writeTextToFile } from "../bridge";
import { openFrameSource, VideoExporter, type ExporterDeps } from "../export";
import type { ExportFiles } from "./appServices";
import { bridgeCall, bridgeListen } from "./bridgeCall";

export const exporterDeps: ExporterDeps = {
  call: bridgeCall,
  listen: (handler) => bridgeListen("export-progress", (e) => handler(e.payload)),
  openSource: (job) => openFrameSource(job, { getFonts: () => bridgeCall("get_fonts"), urlOf: convertFileSrc }),
};

export const exportFiles: ExportFiles = {
  pathExists: (path) => pathExists(path),
  writeTextToFile: (path, text, options) => writeTextToFile(path, text, options),
  newExporter: () => new VideoExporter(exporterDeps),
};
