// The video exporter's calls in the running app: the bridge's commands and
// events, and frame sources that list fonts through the backend.
import { convertFileSrc } from "../bridge";
import { openFrameSource, type ExporterDeps } from "../export";
import { bridgeCall, bridgeListen } from "./bridgeCall";

export const exporterDeps: ExporterDeps = {
  call: bridgeCall,
  listen: (handler) => bridgeListen("export-progress", (e) => handler(e.payload)),
  openSource: (job) => openFrameSource(job, { getFonts: () => bridgeCall("get_fonts"), urlOf: convertFileSrc }),
};
