import type { ScreenProps } from "../../shell/screenProps";
import { ProjectsPage } from "./ProjectsPage";

/** The projects page as the route table shows it. */
export function ProjectsScreen({ view, actions }: ScreenProps) {
  return (
    <ProjectsPage
      onNewProject={() => actions.startNewProject(null)}
      onBatch={actions.openBatch}
      onOpenProject={(id) => void actions.openProjectById(id)}
      openProjectId={view.openProject?.meta.id ?? null}
    />
  );
}
