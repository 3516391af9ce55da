// The command palette and the keyboard shortcuts, both over the action registry.
export {};
