// A fresh profile for a real-window run: HOME and the XDG folders in a new
// temporary folder, and the environment the application runs with there.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function freshProfile(prefix) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const home = path.join(root, "home");
  for (const d of [home, path.join(root, "data"), path.join(root, "cache"), path.join(root, "tmp")]) fs.mkdirSync(d, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    TMPDIR: path.join(root, "tmp"),
    // The file chooser keeps its settings in memory: there is no dconf service here.
    GSETTINGS_BACKEND: "memory",
    // On Xvfb's software GL, WebKit's GL video sink often loses a paused video's
    // picture when it seeks while the page repaints (the stage then shows black
    // though the element holds the frame); the plain sink shows every seek.
    WEBKIT_GST_DISABLE_GL_SINK: "1",
  };
  return { root, home, env };
}
