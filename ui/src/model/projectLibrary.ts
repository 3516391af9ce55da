import {
  metaFromData,
  newProjectData,
  newProjectId,
  newProjectMeta,
  normalizeProjectData,
  normalizeProjectMeta,
  unusableEntries,
  type ProjectData,
  type ProjectMeta,
  type ProjectRecord,
} from "./projects";
import type { CommandCall } from "../lib/commands";
import { messageOf } from "../lib/messageOf";
import { Store } from "../lib/store";
import { jsonInSlices } from "../lib/jsonSlices";

export type { CommandCall } from "../lib/commands";

export interface ProjectLibraryState {
  /** The library, newest first as last listed, updated in place by the operations. */
  projects: ProjectRecord[];
  /** A listing is in progress. */
  isLoading: boolean;
  /** The message of the last failed listing; null after a successful one. */
  error: string | null;
  /** The sum of the listed projects' sizes. */
  totalBytes: number;
}

export interface OpenedProject {
  meta: ProjectMeta;
  data: ProjectData;
  /** Entries of the stored word and sentence lists left out as unreadable (the editor says so). */
  dropped?: number;
}

function sumBytes(projects: readonly ProjectRecord[]): number {
  return projects.reduce(
    (sum, p) => sum + (typeof p.size_bytes === "number" && Number.isFinite(p.size_bytes) ? p.size_bytes : 0),
    0,
  );
}

/**
 * The projects library: lists, opens, saves, renames, duplicates and deletes
 * projects through the backend, and keeps the listed records up to date.
 * Listeners hear every change of state; state objects are replaced, never
 * changed.
 */
export class ProjectLibrary extends Store<ProjectLibraryState> {
  private listing = 0;

  constructor(private readonly call: CommandCall) {
    super({ projects: [], isLoading: true, error: null, totalBytes: 0 });
  }

  private update(change: Partial<ProjectLibraryState>): void {
    this.setState(change.projects ? { ...change, totalBytes: sumBytes(change.projects) } : change);
  }

  private setProjects(projects: ProjectRecord[]): void {
    this.update({ projects });
  }

  private listed(id: string): ProjectRecord | undefined {
    return this.state.projects.find((p) => p.id === id);
  }

  /** Lists again; only the latest of overlapping listings counts. */
  reload = async (): Promise<void> => {
    const seq = ++this.listing;
    this.update({ isLoading: true });
    try {
      const records = await this.call("list_projects", {});
      if (seq !== this.listing) return;
      const list = Array.isArray(records) ? records : [];
      this.update({
        projects: list.map((r) => ({ ...r, meta: normalizeProjectMeta(r.meta, r.id) })),
        error: null,
        isLoading: false,
      });
    } catch (error) {
      if (seq !== this.listing) return;
      this.update({ error: messageOf(error), isLoading: false });
    }
  };

  /** The documents of a new project; nothing is stored yet. */
  createProject = (): OpenedProject => {
    const id = newProjectId();
    return { meta: newProjectMeta(id), data: newProjectData(id) };
  };

  loadProject = async (id: string): Promise<OpenedProject> => {
    const stored = await this.call("read_project", { id });
    const data = normalizeProjectData(stored, id);
    const meta = this.listed(id)?.meta ?? newProjectMeta(id);
    const dropped = unusableEntries(stored);
    return dropped > 0 ? { meta, data, dropped } : { meta, data };
  };

  /** Stores the project and moves it to the front of the list; gives the meta that was stored. */
  saveProject = async (data: ProjectData, meta: ProjectMeta): Promise<ProjectMeta> => {
    const stored = metaFromData(data, meta);
    const args = { id: data.id, meta: stored, data };
    // A long transcript is megabytes of JSON: written in slices, the page keeps drawing meanwhile.
    await this.call("write_project", args, { json: await jsonInSlices(args) });
    const existing = this.listed(data.id);
    const entry: ProjectRecord = existing
      ? { ...existing, meta: stored }
      : { id: data.id, meta: stored, thumbnail_path: null, video_exists: true, size_bytes: 0 };
    this.setProjects([entry, ...this.state.projects.filter((p) => p.id !== data.id)]);
    return stored;
  };

  deleteProject = async (id: string): Promise<void> => {
    await this.call("delete_project", { id });
    this.setProjects(this.state.projects.filter((p) => p.id !== id));
  };

  /** Changes the stored name; the project keeps its place in the list. */
  renameProject = async (id: string, name: string): Promise<void> => {
    const trimmed = name.trim();
    const entry = this.listed(id);
    if (trimmed === "" || !entry) return;
    const data = await this.call("read_project", { id });
    const meta: ProjectMeta = { ...entry.meta, name: trimmed, updatedAt: new Date().toISOString() };
    await this.call("write_project", { id, meta, data });
    this.setProjects(this.state.projects.map((p) => (p.id === id ? { ...p, meta } : p)));
  };

  /** Stores a copy named "… copy" under a fresh id, with the thumbnail when there is one; gives the new id. */
  duplicateProject = async (id: string): Promise<string> => {
    const entry = this.listed(id);
    if (!entry) throw "That project is no longer in the library";
    const stored = await this.call("read_project", { id });
    const freshId = newProjectId();
    const data = normalizeProjectData(stored, freshId);
    const now = new Date().toISOString();
    const meta: ProjectMeta = {
      ...entry.meta,
      id: freshId,
      name: `${entry.meta.name} copy`,
      createdAt: now,
      updatedAt: now,
    };
    await this.call("write_project", { id: freshId, meta, data });
    try {
      await this.call("copy_project_thumbnail", { fromId: id, toId: freshId });
    } catch {
      // The copy is usable without a picture.
    }
    await this.reload();
    return freshId;
  };

  /** Makes the project's thumbnail from a frame of its media; gives the picture's path. */
  captureThumbnail = async (id: string, videoPath: string, timeSeconds: number): Promise<string> => {
    const path = await this.call("capture_project_thumbnail", { id, videoPath, timeSeconds });
    this.setProjects(this.state.projects.map((p) => (p.id === id ? { ...p, thumbnail_path: path } : p)));
    return path;
  };
}
