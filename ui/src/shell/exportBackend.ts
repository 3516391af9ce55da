// The video exporter's calls in the running app: the bridge's commands and
// events, and frame sources that list fonts through the backend.
import { convertFileSrc, invoke, listen } from "../bridge";
import type { FontInfo } from "../engine";
import { openFrameSource, type ExporterDeps, type ExportProgressEvent } from "../export";

export const exporterDeps: ExporterDeps = {
  invoke: (cmd, args, options) => invoke(cmd, args, options),
  listen: (event, handler) => listen<ExportProgressEvent>(event, (e) => handler(e.payload)),
  openSource: (job) => openFrameSource(job, { getFonts: () => invoke<FontInfo[]>("get_fonts", {}), urlOf: convertFileSrc }),
};
