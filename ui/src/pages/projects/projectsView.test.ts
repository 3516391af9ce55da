import { describe, expect, it } from "vitest";
import type { ProjectRecord } from "../../model/projects";
import { deleteMessage, headerLine, menuOpensUp, renameTarget, shownProjects } from "./projectsView";

const rec = (id: string, name: string, video: string, createdAt: string, updatedAt: string, wordCount = 0) =>
  ({
    id,
    meta: { id, name, videoFilename: video, createdAt, updatedAt, wordCount },
    thumbnail_path: null,
    video_exists: true,
    size_bytes: 0,
  }) as unknown as ProjectRecord;

const library = [
  rec("a", "Zebra talk", "INTERVIEW.mp4", "2024-01-03T00:00:00Z", "2024-02-01T00:00:00Z", 1200),
  rec("b", "apple pitch", "pitch.mov", "not a date", "", 34),
  rec("c", "Market day", "street.mkv", "2024-01-05T00:00:00Z", "2024-01-10T00:00:00Z"),
];

describe("projects view", () => {
  it("searches names and video file names, trimmed and case-blind", () => {
    const ids = (q: string) => shownProjects(library, q, "updated").map((p) => p.id);
    expect(ids("  interview ")).toEqual(["a"]);
    expect(ids("PITCH")).toEqual(["b"]);
    expect(ids("   ")).toEqual(["a", "c", "b"]);
    expect(ids("nothing")).toEqual([]);
  });

  it("sorts a copy, undated projects last", () => {
    const order = library.map((p) => p.id);
    expect(shownProjects(library, "", "updated").map((p) => p.id)).toEqual(["a", "c", "b"]);
    expect(shownProjects(library, "", "created").map((p) => p.id)).toEqual(["c", "a", "b"]);
    expect(shownProjects(library, "", "name").map((p) => p.id)).toEqual(["b", "c", "a"]);
    expect(library.map((p) => p.id)).toEqual(order);
  });

  it("sums the header over the whole library", () => {
    expect(headerLine(library, false, "en-US")).toBe("3 projects · 1,234 words transcribed");
    expect(headerLine(library.slice(0, 1), true, "en-US")).toBe("1 project · 1,200 words transcribed");
    expect(headerLine([], true)).toBe("Reading your library…");
    expect(headerLine([], false)).toBe("Nothing saved yet — your first project is one video away.");
  });

  it("writes the delete message without digit grouping", () => {
    expect(deleteMessage(1234)).toBe(
      "This permanently deletes the project and its 1234 transcribed words. Your video file is not touched.",
    );
    expect(deleteMessage(0)).toBe("This permanently deletes the project. Your video file is not touched.");
  });

  it("writes a rename only for a new, non-blank name", () => {
    expect([
      renameTarget(" New ", "Old"),
      renameTarget("Old", "Old"),
      renameTarget("   ", "Old"),
      renameTarget("", "Old"),
    ]).toEqual(["New", null, null, null]);
    expect([menuOpensUp(600, 800), menuOpensUp(700, 800)]).toEqual([false, true]);
  });
});
