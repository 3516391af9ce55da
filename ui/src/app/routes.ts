// The screens of the application, one per route. Home and the first-run
// guide, the first screen of every start, are in the page's own script; the
// others are chunks of their own, loaded when first opened or fetched ahead
// once the first screen is on the window (`preloadScreens`), so the first
// screen does not wait for their code.
import { GuideScreen } from "../pages/guide/GuideScreen";
import { HomeScreen } from "../pages/home/HomeScreen";
import type { RouteId, Screen } from "../shell/screenProps";
import { lazyScreen } from "./lazyScreen";

export interface RouteEntry {
  /** Drawn inside the sidebar frame; otherwise the screen fills the window in a host of its own. */
  framed: boolean;
  screen: Screen;
}

const projects = lazyScreen(() => import("../pages/projects/ProjectsScreen").then((m) => m.ProjectsScreen));
const settings = lazyScreen(() => import("../pages/settings/SettingsScreen").then((m) => m.SettingsScreen));
const editor = lazyScreen(() => import("./editorRoute").then((m) => m.EditorRoute));
const batch = lazyScreen(() => import("../batch/BatchScreen").then((m) => m.BatchScreen));

export const ROUTES: Readonly<Record<RouteId, RouteEntry>> = {
  overview: { framed: true, screen: HomeScreen },
  dashboard: { framed: true, screen: projects.screen },
  settings: { framed: true, screen: settings.screen },
  editor: { framed: false, screen: editor.screen },
  batch: { framed: false, screen: batch.screen },
};

/** The first-run guide, drawn over the screens while it is open. */
export const GUIDE_SCREEN: Screen = GuideScreen;

/**
 * Fetches the other screens' chunks one after another, the editor's first (a
 * start most often opens it next). A failure here is left to the screen's own
 * load when it is opened.
 */
export async function preloadScreens(): Promise<void> {
  for (const s of [editor, projects, settings, batch]) await s.preload().catch(() => undefined);
}
