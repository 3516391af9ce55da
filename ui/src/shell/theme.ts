import { useCallback, useLayoutEffect, useState } from "react";
import { pageStorage, readItem, writeItem, type ReadStorage, type WriteStorage } from "../lib/storage";

export type Theme = "light" | "dark";
export const THEME_KEY = "morvela_theme";

function readStored(storage: ReadStorage | null): string | null {
  return readItem(storage, THEME_KEY);
}

function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

/** The stored choice, or on the very first start the system's preference at that moment. */
export function initialTheme(
  storage: Pick<Storage, "getItem"> | null,
  prefersDark: () => boolean = systemPrefersDark,
): Theme {
  const stored = readStored(storage);
  if (stored === "light" || stored === "dark") return stored;
  return prefersDark() ? "dark" : "light";
}

/** Sets the document's theme attribute and remembers the choice (a failed write is ignored). */
export function applyTheme(theme: Theme, storage: WriteStorage | null): void {
  if (typeof document !== "undefined") document.documentElement.setAttribute("data-theme", theme);
  // A failed write is ignored: the theme still holds for this run.
  writeItem(storage, THEME_KEY, theme);
}

export function useTheme() {
  const [storage] = useState(pageStorage);
  const [theme, setTheme] = useState<Theme>(() => initialTheme(storage));
  useLayoutEffect(() => applyTheme(theme, storage), [theme, storage]);
  const toggleTheme = useCallback(() => setTheme((t) => (t === "dark" ? "light" : "dark")), []);
  return { theme, setTheme, toggleTheme };
}
