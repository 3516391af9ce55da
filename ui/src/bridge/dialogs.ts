// Native open and save dialogs, and the application's version.
import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  /** Without the dot: "mp4". */
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** null when cancelled; one path, or a list of paths when `multiple`. */
export function showOpenDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | string | null>;
export function showOpenDialog(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function showOpenDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { ...options });
}

/** The chosen path, or null when cancelled. No extension is added. */
export function showSaveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { ...options });
}

/** The application's version ("0.2.0"). */
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
