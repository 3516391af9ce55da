// The screens of the application, one per route. A screen not built yet is
// null and its route shows nothing.
import { createElement } from "react";
import { BatchScreen } from "../batch/BatchScreen";
import { EditorScreen } from "../editor/EditorScreen";
import { GuideScreen } from "../pages/guide/GuideScreen";
import { HomeScreen } from "../pages/home/HomeScreen";
import { ProjectsScreen } from "../pages/projects/ProjectsScreen";
import { SettingsScreen } from "../pages/settings/SettingsScreen";
import type { RouteId, Screen, ScreenProps } from "../shell/screenProps";
import { publishEditor } from "./automationHandles";

export interface RouteEntry {
  /** Drawn inside the sidebar frame; otherwise the screen fills the window in a host of its own. */
  framed: boolean;
  screen: Screen | null;
}

/** The editor's screen, handing the open editor to the automation hooks. */
function EditorRoute(props: ScreenProps) {
  return createElement(EditorScreen, { ...props, onEditor: publishEditor });
}

export const ROUTES: Readonly<Record<RouteId, RouteEntry>> = {
  overview: { framed: true, screen: HomeScreen },
  dashboard: { framed: true, screen: ProjectsScreen },
  settings: { framed: true, screen: SettingsScreen },
  editor: { framed: false, screen: EditorRoute },
  batch: { framed: false, screen: BatchScreen },
};

/** The first-run guide, drawn over the screens while it is open. */
export const GUIDE_SCREEN: Screen | null = GuideScreen;
