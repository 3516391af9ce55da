// Native open and save dialogs, and the application's version.
import type { OpenDialogOptions, SaveDialogOptions } from "../lib/commands";
import { invoke } from "./core";

export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "../lib/commands";

/** null when cancelled; one path, or a list of paths when `multiple`. */
export function showOpenDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | string | null>;
export function showOpenDialog(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function showOpenDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { ...options });
}

/** The chosen path, or null when cancelled. No extension is added. */
export function showSaveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { ...options });
}

/** The application's version ("0.2.0"). */
export function appVersion(): Promise<string> {
  return invoke("plugin:app|version");
}
