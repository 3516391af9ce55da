import { describe, expect, it } from "vitest";
import { fileNameOf, folderOf } from "./paths";

describe("path parts", () => {
  // The copies these replace split the same way and parted only at a path
  // ending in a separator, where some gave "" and the export dialog the whole path.
  it.each([
    ["/out/clip.mp4", "clip.mp4", "/out"],
    ["C:\\out\\frames_png", "frames_png", "C:\\out"],
    ["C:\\mixed/dir\\clip.mov", "clip.mov", "C:\\mixed/dir"],
    ["clip.mp4", "clip.mp4", ""],
    ["/clip.mp4", "clip.mp4", ""],
    ["/out/frames/", "/out/frames/", "/out/frames"],
    ["", "", ""],
  ])("%s: the name %s in the folder %s", (path, name, folder) => {
    expect(fileNameOf(path)).toBe(name);
    expect(folderOf(path)).toBe(folder);
  });
});
