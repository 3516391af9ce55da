// What a panel's connector is handed: the open editor, its typed entries and
// its edit commands, each made once for the life of the editor's view, so a
// connector reads its own slice of the store and redraws only when that changes.
import type { EditorEntries } from "./actions";
import type { Editor } from "./editor";
import type { EditCommands } from "./history/editCommands";

export interface EditorParts {
  editor: Editor;
  entries: EditorEntries;
  commands: EditCommands;
}
