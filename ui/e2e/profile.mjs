// A fresh profile for a real-window run: HOME and the XDG folders in a new
// temporary folder, and the environment the application runs with there.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function freshProfile(prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const home = path.join(root, "home");
  for (const d of [home, path.join(root, "data"), path.join(root, "cache"), path.join(root, "tmp")])
    fs.mkdirSync(d, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    TMPDIR: path.join(root, "tmp"),
    // The file chooser keeps its settings in memory: there is no dconf service here.
    GSETTINGS_BACKEND: "memory",
    // WebKit's drawing is left to the application's own defaults
    // (src/platform/render_defaults.cpp), so the checks see what a user gets.
  };
  return { root, home, env };
}
