// The settings page's sections in their order, as the side nav lists them,
// and what the page hands each section.
import type { Theme } from "../../../shell/theme";
import type { SectionItem } from "../settingsKit";
import type { SettingsCommands } from "../settingsCommands";

export const SETTINGS_SECTIONS = [
  { id: "transcription", label: "Transcription", icon: "cpu" },
  { id: "ai", label: "AI model", icon: "wand" },
  { id: "keys", label: "API keys", icon: "key" },
  { id: "offline", label: "Offline models", icon: "download" },
  { id: "defaults", label: "Defaults", icon: "sliders" },
  { id: "projects", label: "Projects", icon: "folder" },
  { id: "appearance", label: "Appearance", icon: "palette" },
  { id: "privacy", label: "Privacy", icon: "shield" },
  { id: "about", label: "About", icon: "info" },
] as const satisfies readonly SectionItem[];

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number]["id"];

export interface SettingsSectionProps {
  commands: SettingsCommands;
  theme: Theme;
  onToggleTheme: () => void;
  /** Scrolls another section into view. */
  jumpTo: (id: SettingsSectionId) => void;
}
