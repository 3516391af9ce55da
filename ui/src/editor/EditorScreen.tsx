// The editor route's screen: the open project's EditorView, wired to the
// application's moves.
import type { ScreenProps } from "../shell/screenProps";
import { publishEditor } from "../shell/automationHandles";
import { EditorView } from "./EditorView";

export function EditorScreen({ view, actions, active }: ScreenProps) {
  const project = view.openProject;
  if (!project) return null;
  return (
    <EditorView
      project={project}
      initialMedia={view.initialMedia}
      isActive={active}
      onExit={actions.leaveEditor}
      onOpenSettings={() => actions.navigate("settings")}
      theme={view.theme}
      onToggleTheme={actions.toggleTheme}
      onEditor={publishEditor}
    />
  );
}
