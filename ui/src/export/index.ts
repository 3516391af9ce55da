// The pure export pieces: formats and names, the frame batcher, the video exporter over a passed-in command call, the worker entry. No React, no bridge, no shell.
export {};
