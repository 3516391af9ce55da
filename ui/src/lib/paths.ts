// Parts of a path as the interface shows them. Paths come from the native
// side in the platform's own form, so a slash and a backslash both separate.

/** Everything before the last slash or backslash; "" for a bare name or a name right under the root. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : "";
}

/**
 * The last part of a path split at slashes and backslashes. A path ending in a
 * separator has no such part and is shown whole, so a name never reads blank.
 */
export function fileNameOf(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? "";
  return last || path;
}
