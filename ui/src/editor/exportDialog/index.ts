// The export dialog of the editor.
export {};
