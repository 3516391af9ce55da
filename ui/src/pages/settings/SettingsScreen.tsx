import type { ScreenProps } from "../../shell/screenProps";
import { SettingsPage } from "./SettingsPage";

/** The settings page as the route table shows it. */
export function SettingsScreen({ view, actions }: ScreenProps) {
  return <SettingsPage theme={view.theme} onToggleTheme={actions.toggleTheme} onOpenSetupGuide={actions.showGuide} />;
}
