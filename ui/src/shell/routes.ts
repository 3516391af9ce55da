// The screens of the application, one per route. A screen not built yet is
// null and its route shows nothing.
import type { ComponentType } from "react";
import { BatchScreen } from "../batch/BatchScreen";
import { EditorScreen } from "../editor/EditorScreen";
import type { OpenedProject } from "../model/projectLibrary";
import { GuideScreen } from "../pages/guide/GuideScreen";
import { HomeScreen } from "../pages/home/HomeScreen";
import { ProjectsScreen } from "../pages/projects/ProjectsScreen";
import { SettingsScreen } from "../pages/settings/SettingsScreen";
import type { Theme } from "./theme";

export type RouteId = "overview" | "dashboard" | "settings" | "editor" | "batch";

/** The operations the screens are handed to move around the application. */
export interface AppActions {
  navigate: (route: "overview" | "dashboard" | "settings") => void;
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

export interface RouteEntry {
  /** Drawn inside the sidebar frame; otherwise the screen fills the window in a host of its own. */
  framed: boolean;
  screen: Screen | null;
}

export const ROUTES: Readonly<Record<RouteId, RouteEntry>> = {
  overview: { framed: true, screen: HomeScreen },
  dashboard: { framed: true, screen: ProjectsScreen },
  settings: { framed: true, screen: SettingsScreen },
  editor: { framed: false, screen: EditorScreen },
  batch: { framed: false, screen: BatchScreen },
};

/** The first-run guide, drawn over the screens while it is open. */
export const GUIDE_SCREEN: Screen | null = GuideScreen;
