import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useStore } from "../lib/useStore";
import { bridgeCall } from "./bridgeCall";
import {
  ProjectLibrary,
  type CommandCall,
  type OpenedProject,
  type ProjectLibraryState,
} from "../model/projectLibrary";
import type { ProjectData, ProjectMeta } from "../model/projects";

/** What `useProjects` gives: the library's state and its operations. */
export interface ProjectsStore extends ProjectLibraryState {
  reload: () => Promise<void>;
  createProject: () => OpenedProject;
  loadProject: (id: string) => Promise<OpenedProject>;
  saveProject: (data: ProjectData, meta: ProjectMeta) => Promise<ProjectMeta>;
  deleteProject: (id: string) => Promise<void>;
  renameProject: (id: string, name: string) => Promise<void>;
  duplicateProject: (id: string) => Promise<string>;
  captureThumbnail: (id: string, videoPath: string, timeSeconds: number) => Promise<string>;
}

const ProjectsContext = createContext<ProjectLibrary | null>(null);

const selectAll = (state: ProjectLibraryState) => state;

/** Holds the projects library for the whole application and lists it once at start. */
export function ProjectsProvider({ children, call = bridgeCall }: { children?: ReactNode; call?: CommandCall }) {
  const [library] = useState(() => new ProjectLibrary(call));
  useEffect(() => {
    void library.reload();
  }, [library]);
  return <ProjectsContext.Provider value={library}>{children}</ProjectsContext.Provider>;
}

/** The projects library itself, for views that read one part of it with `useStore`. */
export function useProjectLibrary(): ProjectLibrary {
  const library = useContext(ProjectsContext);
  if (!library) throw new Error("useProjects must be used within ProjectsProvider");
  return library;
}

/** The whole library state with its operations; the view draws again on every change of the library. */
export function useProjects(): ProjectsStore {
  const library = useProjectLibrary();
  const state = useStore(library, selectAll);
  return useMemo(
    () => ({
      ...state,
      reload: library.reload,
      createProject: library.createProject,
      loadProject: library.loadProject,
      saveProject: library.saveProject,
      deleteProject: library.deleteProject,
      renameProject: library.renameProject,
      duplicateProject: library.duplicateProject,
      captureThumbnail: library.captureThumbnail,
    }),
    [state, library],
  );
}
