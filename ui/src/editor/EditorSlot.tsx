// The marked place of a part of the editor that another screen fills in. It
// holds the space of the part it stands for and shows nothing.
export function EditorSlot({ name, className }: { name: string; className?: string }) {
  return <div className={className ? `editor-slot ${className}` : "editor-slot"} data-slot={name} />;
}
