// The editor route's screen: the open project's EditorView, wired to the
// application's moves. The route table hands `onEditor` (the automation
// hooks read the open editor through it).
import type { ScreenProps } from "../shell/screenProps";
import { EditorView, type EditorHandle } from "./EditorView";

export interface EditorScreenProps extends ScreenProps {
  onEditor?: (editor: EditorHandle | null) => void;
}

export function EditorScreen({ view, actions, active, onEditor }: EditorScreenProps) {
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
      onEditor={onEditor}
    />
  );
}
