// The editor of the open project: EditorView, its store (editorStore.ts), the undo history (history.ts) and its registered actions (actions.ts); the folders below hold its parts.
export {};
