// The batch route's screen: the batch page wired to the application's moves.
import type { ScreenProps } from "../shell/screenProps";
import { BatchPage } from "./BatchPage";

export function BatchScreen({ actions, active }: ScreenProps) {
  return (
    <BatchPage
      active={active}
      onExit={actions.leaveBatch}
      onOpenProject={actions.openProjectFromBatch}
      onOpenSettings={() => actions.navigate("settings")}
      onRunningChange={actions.setBatchRunning}
    />
  );
}
