// Settings → New project defaults: the spoken language and export resolution a
// fresh project starts with.
import { exportResolutions } from "../../../export/formats";
import { languageOptions } from "../../../settings/languages";
import { useSettings } from "../../../settings/SettingsProvider";
import { SettingsRow, SettingsSection } from "../settingsKit";

export function DefaultsSection() {
  const { settings, updateSettings } = useSettings();
  const resolution = exportResolutions.find((r) => r.value === settings.exportQuality);
  return (
    <SettingsSection
      id="defaults"
      title="New project defaults"
      description="What a fresh project starts with. Existing projects keep their own settings."
    >
      <SettingsRow title="Spoken language" description="Auto detect works well for most clips">
        <select
          className="input"
          aria-label="Spoken language"
          value={settings.defaultLanguage}
          onChange={(e) => updateSettings({ defaultLanguage: e.target.value })}
        >
          {languageOptions.map((l) => (
            <option key={l.value} value={l.value}>
              {l.label}
            </option>
          ))}
        </select>
      </SettingsRow>
      <SettingsRow
        title="Export resolution"
        description="Names the short side: 1080p is 1920×1080 landscape or 1080×1920 vertical. Changeable per export."
      >
        <select
          className="input"
          aria-label="Export resolution"
          value={settings.exportQuality}
          onChange={(e) => updateSettings({ exportQuality: e.target.value })}
        >
          {exportResolutions.map((r) => (
            <option key={r.value} value={r.value}>
              {r.label}
            </option>
          ))}
        </select>
        {resolution && <div className="settings-note">{resolution.note}</div>}
      </SettingsRow>
    </SettingsSection>
  );
}
