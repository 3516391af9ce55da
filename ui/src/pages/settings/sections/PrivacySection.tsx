// Settings → Privacy: whether usage counts are shared.
import { Toggle } from "../../../controls/FormControls";
import { failureText } from "../../../lib/messageOf";
import { useLoaded } from "../../../lib/useLoaded";
import { useToast } from "../../../shell/ToastProvider";
import { SettingsRow, SettingsSection } from "../settingsKit";
import type { SettingsCommands } from "../settingsCommands";
import type { SettingsSectionProps } from "./settingsSections";

/** Whether usage counts are shared (on until read otherwise), and its switch, put back when saving fails. */
function useUsageReporting(commands: SettingsCommands): [boolean, (next: boolean) => void] {
  const toast = useToast();
  const [reporting, setReporting] = useLoaded(
    () => commands.getUsageReporting().then((r) => r !== false),
    true,
    commands,
  );
  const toggleReporting = (next: boolean) => {
    const previous = reporting;
    setReporting(next);
    commands.setUsageReporting(next).then(
      () => toast.info(next ? "Usage counts will be shared" : "Usage counts will not be shared"),
      (e) => {
        setReporting(previous);
        toast.error(failureText("Could not save", e));
      },
    );
  };
  return [reporting, toggleReporting];
}

export function PrivacySection({ commands }: SettingsSectionProps) {
  const [reporting, toggleReporting] = useUsageReporting(commands);
  return (
    <SettingsSection
      id="privacy"
      title="Privacy"
      description="Your videos, audio and captions never leave this computer through Morvela's own servers."
    >
      <SettingsRow
        title="Share usage counts"
        description="Tells Morvela how many videos you caption and export, and how long they are, with this computer's anonymous ID, app version and OS. Never your videos, captions, file names or API keys."
      >
        <div className="settings__right">
          <Toggle label="Share usage counts" checked={reporting} onChange={toggleReporting} />
        </div>
      </SettingsRow>
    </SettingsSection>
  );
}
