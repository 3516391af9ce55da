// The interface's bridge to the native side. Every other module reaches the
// backend through these operations only.
export { invoke, listen } from "./core";
export type { BackendEvent, EventHandler, InvokeArgs, InvokeOptions, UnlistenFn } from "./core";
export { convertFileSrc, pathExists, writeTextToFile } from "./files";
export type { WriteTextOptions } from "./files";
export { appVersion, showOpenDialog, showSaveDialog } from "./dialogs";
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./dialogs";
export { onDragDropEvent, useFileDrop } from "./drop";
export type { DragDropEvent, DropPosition } from "./drop";
export type * from "../lib/commands";
