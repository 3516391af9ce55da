import { createElement } from "react";
import { EditorScreen } from "../editor/EditorScreen";
import type { ScreenProps } from "../shell/screenProps";
import { publishEditor } from "./automationHandles";

/** The editor's screen, handing the open editor to the automation hooks. */
export function EditorRoute(props: ScreenProps) {
  return createElement(EditorScreen, { ...props, onEditor: publishEditor });
}
