// Settings → Appearance: the theme.
import { Toggle } from "../../../controls/FormControls";
import { SettingsRow, SettingsSection } from "../settingsKit";
import type { SettingsSectionProps } from "./settingsSections";

export function AppearanceSection({ theme, onToggleTheme }: SettingsSectionProps) {
  return (
    <SettingsSection id="appearance" title="Appearance" description="Applies everywhere in the app.">
      <SettingsRow title="Dark theme" description="Easier on the eyes when you are grading footage">
        <div className="settings__right">
          <Toggle label="Dark theme" checked={theme === "dark"} onChange={() => onToggleTheme()} />
        </div>
      </SettingsRow>
    </SettingsSection>
  );
}
