// The editor of the open project: the editor object (editor.ts, its type in types.ts), its store (editorStore.ts), its registered actions (actions.ts), useOpenEditor and EditorView; the folders below hold its parts.
export {};
