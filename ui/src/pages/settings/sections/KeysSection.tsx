// Settings → API keys: one row a provider, and the notice when the system
// keyring cannot keep them.
import { KEY_PROVIDERS } from "../../../settings/settings";
import { useSettings } from "../../../settings/SettingsProvider";
import { KeyringNotice, ProviderKeyRow } from "../ProviderKeyRow";
import { SettingsSection } from "../settingsKit";

export function KeysSection() {
  const { keyStoreNotice } = useSettings();
  return (
    <SettingsSection
      id="keys"
      title="API keys"
      description="Stored on this machine only and never written into project files."
    >
      {keyStoreNotice !== null && <KeyringNotice reason={keyStoreNotice} />}
      <div className="key-rows">
        {KEY_PROVIDERS.map((p) => (
          <ProviderKeyRow key={p.id} provider={p.id} />
        ))}
      </div>
    </SettingsSection>
  );
}
