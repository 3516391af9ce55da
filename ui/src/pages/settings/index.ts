// The settings page (route "settings") and the settings kit other views use.
export { SettingsPage, type SettingsPageProps } from "./SettingsPage";
export { SettingsScreen } from "./SettingsScreen";
export { SettingsFlushRow, SettingsNav, SettingsRow, SettingsSection, useSectionScroll } from "./settingsKit";
export { ModelPicker } from "./ModelPicker";
export { maskKey, modelNote } from "./settingsText";
