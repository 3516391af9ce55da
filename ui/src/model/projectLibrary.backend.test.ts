// The project library against the real backend: every call runs the command
// harness (morvela-invoke) with its data folder in a fresh temporary folder.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { backend, haveHarness } from "../../test/backend";
import { ProjectLibrary } from "./projectLibrary";

const { root, call, dispose } = backend("morvela-library-");

afterAll(dispose);

describe.skipIf(!haveHarness)("ProjectLibrary with the real backend", () => {
  it("creates, saves, renames, duplicates and deletes projects", async () => {
    const library = new ProjectLibrary(call);
    await library.reload();
    expect(library.state.projects).toEqual([]);
    expect(library.state.isLoading).toBe(false);

    // Nothing is stored until the first save.
    const a = library.createProject();
    const b = library.createProject();
    expect(a.data.id).not.toBe(b.data.id);
    await library.reload();
    expect(library.state.projects).toEqual([]);

    const video = join(root, "clip.mp4");
    execFileSync("ffmpeg", [
      "-hide_banner",
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=160x90:rate=10:duration=1",
      "-pix_fmt",
      "yuv420p",
      "-y",
      video,
    ]);
    a.data.videoPath = video;
    a.data.words = [{ text: "hello", start: 0, end: 0.5, confidence: 0.9, hero: true }];
    a.data.cuts = [{ start: 0.1, end: 0.2 }];
    const metaA = await library.saveProject(a.data, { ...a.meta, name: "Interview" });
    await new Promise((r) => setTimeout(r, 5)); // distinct update times
    const metaB = await library.saveProject(b.data, b.meta);
    expect(metaA.wordCount).toBe(1);
    expect(library.state.projects.map((p) => p.id)).toEqual([b.data.id, a.data.id]);

    // The backend lists newest first, as the store keeps it.
    await library.reload();
    expect(library.state.projects.map((p) => p.id)).toEqual([b.data.id, a.data.id]);
    expect(library.state.projects[1].video_exists).toBe(true);
    expect(library.state.totalBytes).toBeGreaterThan(0);

    // Saving moves a project to the front; renaming keeps its place.
    await library.saveProject(a.data, metaA);
    expect(library.state.projects.map((p) => p.id)).toEqual([a.data.id, b.data.id]);
    await library.renameProject(b.data.id, "  Second take  ");
    expect(library.state.projects.map((p) => [p.id, p.meta.name])).toEqual([
      [a.data.id, "Interview"],
      [b.data.id, "Second take"],
    ]);
    await library.renameProject(b.data.id, "   ");
    expect(library.state.projects[1].meta.name).toBe("Second take");
    expect(library.state.projects[1].meta.updatedAt > metaB.updatedAt).toBe(true);

    // Opening gives the data back normalised, with the listed meta.
    const opened = await library.loadProject(a.data.id);
    expect(opened.data.words).toEqual(a.data.words);
    expect(opened.data.cuts).toEqual([{ start: 0.1, end: 0.2 }]);
    expect(opened.meta.name).toBe("Interview");

    // A thumbnail, then a copy that shares the media and gets the picture too.
    const thumb = await library.captureThumbnail(a.data.id, video, 0.5);
    expect(existsSync(thumb)).toBe(true);
    expect(library.state.projects[0].thumbnail_path).toBe(thumb);
    const copyId = await library.duplicateProject(a.data.id);
    expect(copyId).not.toBe(a.data.id);
    const copy = library.state.projects.find((p) => p.id === copyId)!;
    expect(copy.meta.name).toBe("Interview copy");
    expect(copy.meta.videoPath).toBe(video);
    expect(copy.thumbnail_path).not.toBeNull();
    expect(copy.thumbnail_path).not.toBe(thumb);
    const copied = await library.loadProject(copyId);
    expect(copied.data.id).toBe(copyId);
    expect(copied.data.words).toEqual(a.data.words);

    // Deleting removes it from the list and from disk.
    await library.deleteProject(a.data.id);
    expect(library.state.projects.some((p) => p.id === a.data.id)).toBe(false);
    await expect(library.loadProject(a.data.id)).rejects.toBe("This project's file is missing");
    await library.reload();
    expect(library.state.projects.map((p) => p.id).sort()).toEqual([b.data.id, copyId].sort());
  }, 300_000);

  it("passes the backend's message through on a failure", async () => {
    const library = new ProjectLibrary(call);
    await expect(library.loadProject("bad id!")).rejects.toBe("Invalid project id: bad id!");
  }, 60_000);
});
