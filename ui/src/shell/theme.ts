import { useCallback, useLayoutEffect, useState } from "react";

export type Theme = "light" | "dark";
export const THEME_KEY = "morvela_theme";

function readStored(storage: Pick<Storage, "getItem"> | null): string | null {
  try {
    return storage ? storage.getItem(THEME_KEY) : null;
  } catch {
    return null;
  }
}

function systemPrefersDark(): boolean {
  try {
    return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

/** The stored choice, or on the very first start the system's preference at that moment. */
export function initialTheme(storage: Pick<Storage, "getItem"> | null, prefersDark: () => boolean = systemPrefersDark): Theme {
  const stored = readStored(storage);
  if (stored === "light" || stored === "dark") return stored;
  return prefersDark() ? "dark" : "light";
}

/** Sets the document's theme attribute and remembers the choice (a failed write is ignored). */
export function applyTheme(theme: Theme, storage: Pick<Storage, "setItem"> | null): void {
  if (typeof document !== "undefined") document.documentElement.setAttribute("data-theme", theme);
  try {
    storage?.setItem(THEME_KEY, theme);
  } catch {
    // The theme still holds for this run.
  }
}

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function useTheme() {
  const [storage] = useState(pageStorage);
  const [theme, setTheme] = useState<Theme>(() => initialTheme(storage));
  useLayoutEffect(() => applyTheme(theme, storage), [theme, storage]);
  const toggleTheme = useCallback(() => setTheme((t) => (t === "dark" ? "light" : "dark")), []);
  return { theme, setTheme, toggleTheme };
}
