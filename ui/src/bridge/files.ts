// Local files: URLs for media elements and fonts, the text-file write and the
// path test of the shell's file-system facility.
import { invoke } from "./core";

/** A URL the page can load an absolute local path from (video, audio, image, font). */
export function convertFileSrc(path: string): string {
  const base = (typeof window !== "undefined" && window.__MORVELA__?.mediaBase) || "http://127.0.0.1/local";
  const absolute = path.startsWith("/") ? path : `/${path}`;
  return base + absolute.split("/").map(encodeURIComponent).join("/");
}

const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;

/** The path text to send: a plain path, or a file URL; other URLs are refused. */
export function filePathArg(path: string | URL): string {
  if (path instanceof URL) {
    if (path.protocol !== "file:") throw "Must be a file URL.";
    return path.toString();
  }
  if (!path.startsWith("/") && SCHEME.test(path) && !/^file:/i.test(path)) throw "Must be a file URL.";
  return path;
}

export interface WriteTextOptions {
  /** Fail rather than replace anything already at the path (a link included). */
  createNew?: boolean;
}

/** Writes `text` as UTF-8 to a file (created or replaced, or with `createNew` only created). */
export async function writeTextToFile(path: string | URL, text: string, options: WriteTextOptions = {}): Promise<void> {
  const target = filePathArg(path);
  const body = new TextEncoder().encode(text);
  await invoke("plugin:fs|write_text_file", body, {
    headers: {
      path: encodeURIComponent(target),
      options: JSON.stringify(options.createNew ? { createNew: true } : {}),
    },
  });
}

/** Whether something exists at the path. */
export async function pathExists(path: string | URL, options: Record<string, unknown> = {}): Promise<boolean> {
  const target = filePathArg(path);
  return invoke("plugin:fs|exists", { path: target, options });
}
