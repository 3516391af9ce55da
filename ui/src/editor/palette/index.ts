// The command palette and the keyboard shortcut sheet, both over the action registry.
export { CommandPalette, type CommandPaletteProps } from "./CommandPalette";
export { ShortcutSheet } from "./ShortcutSheet";
export {
  PALETTE_LIMIT,
  SHORTCUT_GROUPS,
  generatedCommands,
  orderActionRows,
  paletteMatches,
  type PaletteCommand,
} from "./paletteCommands";
