// Settings → About: the app's version.
import { appVersion } from "../../../bridge";
import { useLoaded } from "../../../lib/useLoaded";
import { SettingsSection } from "../settingsKit";

/** The app's version once read; empty until then or when it cannot be read. */
function useAppVersion(): string {
  return useLoaded(appVersion, "")[0];
}

export function AboutSection() {
  const versionText = useAppVersion();
  return <SettingsSection id="about" title="About" description={versionText ? `Morvela ${versionText}` : "Morvela"} />;
}
