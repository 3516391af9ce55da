// The settings page: the header with the search and the page-wide buttons,
// the side nav, and the sections (one component each, keyed by its id) that
// the search filters in place.
import { useLayoutEffect, useState, type ComponentType } from "react";
import { Icon } from "../../controls/Icon";
import { useSettings } from "../../settings/SettingsProvider";
import { useConfirm } from "../../shell/ConfirmProvider";
import type { Theme } from "../../shell/theme";
import { useToast } from "../../shell/ToastProvider";
import { AboutSection } from "./sections/AboutSection";
import { AiSection } from "./sections/AiSection";
import { AppearanceSection } from "./sections/AppearanceSection";
import { DefaultsSection } from "./sections/DefaultsSection";
import { KeysSection } from "./sections/KeysSection";
import { OfflineSection } from "./sections/OfflineSection";
import { PrivacySection } from "./sections/PrivacySection";
import { ProjectsSection } from "./sections/ProjectsSection";
import { SETTINGS_SECTIONS, type SettingsSectionId, type SettingsSectionProps } from "./sections/settingsSections";
import { TranscriptionSection } from "./sections/TranscriptionSection";
import { bridgeSettingsCommands, type SettingsCommands } from "./settingsCommands";
import { applySettingsFilter, SettingsNav, useSectionScroll } from "./settingsKit";
import { SearchField } from "../../controls/SearchField";
import "../pages.css";
import "./SettingsPage.css";

export { SETTINGS_SECTIONS };

const SECTION_VIEWS: Record<SettingsSectionId, ComponentType<SettingsSectionProps>> = {
  transcription: TranscriptionSection,
  ai: AiSection,
  keys: KeysSection,
  offline: OfflineSection,
  defaults: DefaultsSection,
  projects: ProjectsSection,
  appearance: AppearanceSection,
  privacy: PrivacySection,
  about: AboutSection,
};

export interface SettingsPageProps {
  theme: Theme;
  onToggleTheme: () => void;
  onOpenSetupGuide: () => void;
  commands?: SettingsCommands;
}

/** "Reset to defaults": asks first, then puts the settings back as they shipped. */
function useResetSettings(): () => Promise<void> {
  const { resetSettings } = useSettings();
  const toast = useToast();
  const confirm = useConfirm();
  return async () => {
    const sure = await confirm({
      title: "Reset settings?",
      message: "Engines, models and defaults go back to how they shipped. Your API keys and projects are not touched.",
      confirmLabel: "Reset settings",
      variant: "danger",
    });
    if (!sure) return;
    resetSettings();
    toast.info("Settings reset");
  };
}

export function SettingsPage({ theme, onToggleTheme, onOpenSetupGuide, commands: given }: SettingsPageProps) {
  const [commands] = useState(() => given ?? bridgeSettingsCommands());
  const reset = useResetSettings();
  const { scrollRef, active, jumpTo } = useSectionScroll(SETTINGS_SECTIONS);
  const [query, setQuery] = useState("");
  const [noMatch, setNoMatch] = useState(false);

  // The search runs over what the sections contain, after they are drawn.
  useLayoutEffect(() => {
    if (scrollRef.current) setNoMatch(applySettingsFilter(scrollRef.current, query));
  }, [query, scrollRef]);

  const sectionProps: SettingsSectionProps = { commands, theme, onToggleTheme, jumpTo };

  return (
    <div className="settings">
      <header className="settings__header">
        <div>
          <h1 className="settings__title">Settings</h1>
          <div className="settings__line">Engines, models and defaults — set once, used by every project.</div>
        </div>
        <div className="settings__tools">
          <SearchField
            className="settings__search"
            value={query}
            onChange={setQuery}
            placeholder="Search settings…"
            label="Search settings"
          />
          <button type="button" className="btn btn--outline" onClick={onOpenSetupGuide}>
            <Icon name="spark" size={14} />
            Setup guide
          </button>
          <button type="button" className="btn btn--outline" onClick={() => void reset()}>
            <Icon name="reset" size={14} />
            Reset to defaults
          </button>
        </div>
      </header>

      <div className="settings__scroll" ref={scrollRef}>
        <div className="settings__grid">
          <SettingsNav items={SETTINGS_SECTIONS} active={active} onJump={jumpTo} label="Settings sections" />
          <div className="settings__sections">
            {query.trim() !== "" && noMatch && (
              <div className="empty settings__nomatch">
                <div className="empty__icon">
                  <Icon name="search" size={20} />
                </div>
                <div className="empty__title">No settings match “{query}”</div>
                <p className="empty__text">Try a shorter word, such as “key”, “model” or “export”.</p>
              </div>
            )}
            {SETTINGS_SECTIONS.map(({ id }) => {
              const Section = SECTION_VIEWS[id];
              return <Section key={id} {...sectionProps} />;
            })}
          </div>
        </div>
      </div>
    </div>
  );
}
