import type { ScreenProps } from "../../shell/screenProps";
import { HomePage } from "./HomePage";

/** Home as the route table shows it. */
export function HomeScreen({ actions }: ScreenProps) {
  return (
    <HomePage
      onOpenProjects={() => actions.navigate("dashboard")}
      onOpenProject={(id) => void actions.openProjectById(id)}
      onNewProject={(path) => actions.startNewProject(path ?? null)}
      onBatch={actions.openBatch}
    />
  );
}
