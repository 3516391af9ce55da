// What the automation hooks reach besides the shell's services: the
// application's moves (a new project, opening one, going to a page: the home
// and projects pages offer them too, and their own checks press those; the
// other checks take this shorter way to the screen they are about), the
// project library and the open editor. Filled in by AppRoot and the editor
// screen; only the automation hooks, mounted under --automation, put them on
// the window.
import type { EditorHandle } from "../editor/EditorView";
import type { ProjectLibrary } from "../model/projectLibrary";
import type { AppActions, PageRoute } from "../shell/screenProps";

let appActions: AppActions | null = null;
let openEditor: EditorHandle | null = null;

export function publishAppActions(actions: AppActions | null): void {
  appActions = actions;
}

export function publishEditor(handle: EditorHandle | null): void {
  openEditor = handle;
}

export interface AutomationHandles {
  startNewProject: (mediaPath?: string | null) => void;
  openProjectById: (id: string) => Promise<void>;
  /** Shows Home, Projects or Settings; batch mode offers no way there while it runs. */
  navigate: (route: PageRoute) => void;
  projects: ProjectLibrary;
  /** The open editor's store, flows, entries and registered actions; null while none is open. */
  readonly editor: EditorHandle | null;
}

export function automationHandles(projects: ProjectLibrary): AutomationHandles {
  const moves = () => {
    if (!appActions) throw new Error("The application is not mounted yet");
    return appActions;
  };
  return {
    startNewProject: (mediaPath) => moves().startNewProject(mediaPath ?? null),
    openProjectById: (id) => moves().openProjectById(id),
    navigate: (route) => moves().navigate(route),
    projects,
    get editor() {
      return openEditor;
    },
  };
}
