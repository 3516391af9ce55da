// What every screen is handed: the view of the application (route, open
// project, theme) and the moves it may make. Types only, below the route
// table and the screens alike, so that neither imports the other's file.
import type { ComponentType } from "react";
import type { OpenedProject } from "../model/projectLibrary";
import type { Theme } from "./theme";

/** The pages a screen may move to directly: Home, Projects and Settings. */
export type PageRoute = "overview" | "dashboard" | "settings";
export type RouteId = PageRoute | "editor" | "batch";

/** The operations the screens are handed to move around the application. */
export interface AppActions {
  navigate: (route: PageRoute) => void;
  startNewProject: (mediaPath?: string | null) => void;
  openProjectById: (id: string) => Promise<void>;
  openBatch: () => void;
  leaveBatch: () => void;
  /** From batch mode: ignored while a batch runs. */
  openProjectFromBatch: (id: string) => void;
  setBatchRunning: (running: boolean) => void;
  leaveEditor: () => void;
  toggleTheme: () => void;
  showGuide: () => void;
  closeGuide: () => void;
}

export interface AppView {
  route: RouteId;
  openProject: OpenedProject | null;
  initialMedia: string | null;
  batchOpen: boolean;
  batchRunning: boolean;
  guideOpen: boolean;
  theme: Theme;
}

export interface ScreenProps {
  view: AppView;
  actions: AppActions;
  /** The screen is the one shown; the editor and batch mode stay mounted, hidden, while another route shows. */
  active: boolean;
}

export type Screen = ComponentType<ScreenProps>;
