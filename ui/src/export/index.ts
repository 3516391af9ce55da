// The pure export pieces: formats and names, the frame batcher, the video exporter over a passed-in command call, the frame sources and the worker entry. No React, no bridge, no shell.
export * from "./formats";
export * from "./batcher";
export * from "./videoExporter";
export * from "./exportOptions";
export * from "./frameSources";
