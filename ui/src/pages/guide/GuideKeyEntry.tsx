import { useState } from "react";
import { Icon } from "../../controls/Icon";
import type { KeyProviderId } from "../../settings/settings";
import { useSettings } from "../../settings/SettingsProvider";
import { useToast } from "../../shell/ToastProvider";
import {
  KeyField,
  KeyringNotice,
  KeyWaitNote,
  keyFormatHint,
  keyProvider,
  useKeySaver,
} from "../settings/ProviderKeyRow";
import { openKeyPage } from "./keyPage";

/** The guide's key entry for one provider (steps 4 and 5). */
export function GuideKeyEntry({ provider: id }: { provider: KeyProviderId }) {
  const provider = keyProvider(id);
  const { hasKey, keyStoreNotice, keyWaiting } = useSettings();
  const toast = useToast();
  const save = useKeySaver();
  const [typed, setTyped] = useState("");
  const [reveal, setReveal] = useState(false);

  const waiting = keyWaiting(id);
  // A refused key stays in the field, to try again.
  const saveTyped = async () => {
    if (typed.trim() === "" || waiting) return;
    const outcome = await save(provider, typed);
    if (outcome === "kept") toast.success(`${provider.label} key saved on this machine`);
    if (outcome !== "refused") setTyped("");
  };

  if (hasKey(id)) {
    return (
      <div className="guide-key guide-key--saved">
        <Icon name="check" size={14} />
        <span>
          {keyStoreNotice !== null
            ? `${provider.label} key set until Morvela quits`
            : `${provider.label} key saved on this computer`}
        </span>
        <button type="button" className="link-btn" disabled={waiting} onClick={() => void save(provider, "")}>
          Replace
        </button>
      </div>
    );
  }

  return (
    <div className="guide-key">
      {keyStoreNotice !== null && <KeyringNotice reason={keyStoreNotice} />}
      <label className="guide-key__label" htmlFor={`guide-key-${id}`}>
        {provider.label} API key
      </label>
      <div className="guide-key__row">
        <KeyField
          id={`guide-key-${id}`}
          placeholder={`Paste your key (${keyFormatHint(provider)})`}
          value={typed}
          reveal={reveal}
          waiting={waiting}
          onChange={setTyped}
          onReveal={() => setReveal((r) => !r)}
          onSave={() => void saveTyped()}
        />
      </div>
      {waiting && <KeyWaitNote className="guide-key__wait" />}
      <ol className="guide-key__steps">
        <li>
          Open{" "}
          <button
            type="button"
            className="link-btn guide-key__link"
            onClick={() => openKeyPage(provider.keyPage, toast.error)}
          >
            {provider.keyPage}
            <Icon name="external" size={11} />
          </button>{" "}
          and sign in.
        </li>
        <li>Create a new API key and copy it.</li>
        <li>Paste it above. It is stored on this computer only and never written into project files.</li>
      </ol>
    </div>
  );
}
