// Settings → About: the app's version.
import { useEffect, useState } from "react";
import { appVersion } from "../../../bridge";
import { SettingsSection } from "../settingsKit";

/** The app's version once read; empty until then or when it cannot be read. */
function useAppVersion(): string {
  const [versionText, setVersionText] = useState("");
  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && setVersionText(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return versionText;
}

export function AboutSection() {
  const versionText = useAppVersion();
  return <SettingsSection id="about" title="About" description={versionText ? `Morvela ${versionText}` : "Morvela"} />;
}
