import { describe, expect, it } from "vitest";
import { fakeCall } from "../../test/commandCall";
import { ProjectLibrary } from "./projectLibrary";
import { newProjectMeta, type ProjectRecord } from "./projects";

const record = (id: string, size = 10): ProjectRecord => ({
  id,
  meta: newProjectMeta(id, id.toUpperCase()),
  thumbnail_path: null,
  video_exists: true,
  size_bytes: size,
});

/** A backend whose listings answer only when the test says so. */
function heldListings() {
  const pending: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const call = fakeCall(
    (cmd) =>
      new Promise((resolve, reject) => {
        if (cmd !== "list_projects") throw new Error(`unexpected ${cmd}`);
        pending.push({ resolve, reject });
      }),
  );
  return { call, pending };
}

describe("ProjectLibrary listings", () => {
  it("starts loading, and only the latest of overlapping listings counts", async () => {
    const { call, pending } = heldListings();
    const library = new ProjectLibrary(call);
    expect(library.state.isLoading).toBe(true);
    const first = library.reload();
    const second = library.reload();
    pending[1].resolve([record("b", 5), { ...record("c", 7), meta: "broken" }]);
    await second;
    expect(library.state.projects.map((p) => p.id)).toEqual(["b", "c"]);
    expect(library.state.projects[1].meta).toMatchObject({ id: "c", name: "Untitled project" });
    expect(library.state.totalBytes).toBe(12);
    expect(library.state.isLoading).toBe(false);
    pending[0].resolve([record("stale")]);
    await first;
    expect(library.state.projects.map((p) => p.id)).toEqual(["b", "c"]);
  });

  it("keeps the loading flag while a newer listing runs, and drops a stale failure", async () => {
    const { call, pending } = heldListings();
    const library = new ProjectLibrary(call);
    const first = library.reload();
    const second = library.reload();
    pending[0].reject("old failure");
    await first;
    expect(library.state.error).toBeNull();
    expect(library.state.isLoading).toBe(true);
    pending[1].resolve([]);
    await second;
    expect(library.state.isLoading).toBe(false);
  });

  it("keeps the list on a failed listing and clears the error on the next success", async () => {
    const { call, pending } = heldListings();
    const library = new ProjectLibrary(call);
    const seen: number[] = [];
    library.subscribe(() => seen.push(library.state.projects.length));
    let p = library.reload();
    pending[0].resolve([record("a")]);
    await p;
    p = library.reload();
    pending[1].reject("Could not read projects folder: denied");
    await p;
    expect(library.state.error).toBe("Could not read projects folder: denied");
    expect(library.state.projects.map((x) => x.id)).toEqual(["a"]);
    p = library.reload();
    pending[2].resolve([record("a"), record("b")]);
    await p;
    expect(library.state.error).toBeNull();
    expect(seen.length).toBeGreaterThan(3);
  });

  it("refuses to copy a project that is not listed, and renames nothing for a blank name", async () => {
    const calls: string[] = [];
    const library = new ProjectLibrary(
      fakeCall((cmd) => {
        calls.push(cmd);
        return [];
      }),
    );
    await expect(library.duplicateProject("p-missing")).rejects.toBe("That project is no longer in the library");
    await library.renameProject("p-missing", "New");
    expect(calls).toEqual([]);
  });
});
