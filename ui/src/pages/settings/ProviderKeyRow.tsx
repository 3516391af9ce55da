import { useEffect, useRef, useState, type RefObject } from "react";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { Spinner } from "../../controls/Spinner";
import { messageOf } from "../../lib/messageOf";
import { KEY_PROVIDERS, type KeyProvider, type KeyProviderId } from "../../settings/settings";
import { useSettings } from "../../settings/SettingsProvider";
import { useToast } from "../../shell/ToastProvider";
import { maskKey } from "./settingsText";

export function keyProvider(id: string): KeyProvider {
  return KEY_PROVIDERS.find((p) => p.id === id) ?? KEY_PROVIDERS[0];
}

/** How a key looks: "gsk_…" for the three chat providers, "40 characters" for Deepgram. */
export const keyFormatHint = (provider: KeyProvider) => provider.keyPlaceholder;

const MARK_STYLES: Record<KeyProviderId, { background: string; color: string }> = {
  groq: { background: "#f55036", color: "#ffffff" },
  openai: { background: "#10a37f", color: "#ffffff" },
  gemini: { background: "linear-gradient(135deg, #4285f4, #9b72cb)", color: "#ffffff" },
  deepgram: { background: "#13ef93", color: "#0b0b0c" },
};

export function ProviderMark({ provider, size = 32 }: { provider: KeyProvider; size?: number }) {
  return (
    <span className="key-mark" style={{ ...MARK_STYLES[provider.id], width: size, height: size }} aria-hidden="true">
      {provider.label[0]}
    </span>
  );
}

/** How a save or removal ended: in the keyring, for this run only, or not at all. */
export type KeySaveOutcome = "kept" | "this-run" | "refused";

/**
 * Saves (or, with blank text, removes) a key once the keyring answers, and
 * tells the user how it went unless it was kept: held only for this run (the
 * store's own message, as a warning), or refused (an error).
 */
export function useKeySaver() {
  const { saveApiKey } = useSettings();
  const toast = useToast();
  return async (provider: KeyProvider, text: string): Promise<KeySaveOutcome> => {
    try {
      const notice = await saveApiKey(provider.id, text);
      if (notice === null) return "kept";
      toast.warning(notice);
      return "this-run";
    } catch (e) {
      toast.error(`Could not ${text.trim() ? "save" : "remove"} the ${provider.label} key: ${messageOf(e)}`);
      return "refused";
    }
  };
}

/** Under a key while its save or removal waits for the keyring, which may first ask for a password. */
export const KEY_WAIT_NOTE = "Waiting for the system keyring. If it opens a window of its own, answer it there.";

export function KeyWaitNote({ className }: { className: string }) {
  return (
    <div className={`${className} key-wait`} role="status">
      <Spinner size="xs" />
      <span>{KEY_WAIT_NOTE}</span>
    </div>
  );
}

/**
 * A key's entry field: a password field (plain text while revealed) that never
 * offers autofill or spelling, its eye button, and Save (Enter saves too).
 */
export function KeyField(props: {
  id?: string;
  inputRef?: RefObject<HTMLInputElement | null>;
  label?: string;
  placeholder: string;
  value: string;
  reveal: boolean;
  /** A save of this key waits for the keyring: Save stays off. */
  waiting?: boolean;
  onChange: (text: string) => void;
  onReveal: () => void;
  onSave: () => void;
  onEscape?: () => void;
}) {
  const blank = props.value.trim() === "";
  const off = blank || !!props.waiting;
  return (
    <>
      <input
        id={props.id}
        ref={props.inputRef}
        className="input input--mono"
        type={props.reveal ? "text" : "password"}
        aria-label={props.label}
        placeholder={props.placeholder}
        spellCheck={false}
        autoComplete="off"
        autoCapitalize="off"
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") props.onSave();
          else if (e.key === "Escape") props.onEscape?.();
        }}
      />
      <IconButton
        icon={props.reveal ? "eye-off" : "eye"}
        size={15}
        title={props.reveal ? "Hide key" : "Show key"}
        aria-label={props.reveal ? "Hide key" : "Show key"}
        onClick={props.onReveal}
      />
      <button
        type="button"
        className={off ? "btn btn--outline" : "btn btn--accent"}
        disabled={off}
        onClick={props.onSave}
      >
        Save
      </button>
    </>
  );
}

/** The notice while keys cannot reach the system keyring. */
export function KeyringNotice({ reason }: { reason: string }) {
  return (
    <div className="keyring-notice" role="note">
      <Icon name="alert" size={14} />
      <span>
        The system keyring is not available, so keys you add last until Morvela quits.{" "}
        <span className="keyring-notice__why">{reason}</span>
      </span>
    </div>
  );
}

export function ProviderKeyRow({ provider: id }: { provider: KeyProviderId }) {
  const provider = keyProvider(id);
  const { apiKeys, hasKey, keyWaiting } = useSettings();
  const toast = useToast();
  const save = useKeySaver();
  const stored = hasKey(id);
  const waiting = keyWaiting(id);
  const [editing, setEditing] = useState(false);
  const [typed, setTyped] = useState("");
  const [reveal, setReveal] = useState(false);
  const [focusField, setFocusField] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (focusField) {
      field.current?.focus();
      setFocusField(false);
    }
  }, [focusField]);

  const reset = () => {
    setEditing(false);
    setTyped("");
    setReveal(false);
  };

  // A refused key stays in the field, to try again.
  const saveTyped = async () => {
    if (typed.trim() === "" || waiting) return;
    const outcome = await save(provider, typed);
    if (outcome === "kept") toast.success(`${provider.label} key saved on this machine`);
    if (outcome !== "refused") reset();
  };

  const remove = async () => {
    if (waiting) return;
    if ((await save(provider, "")) === "kept") toast.info(`${provider.label} key removed`);
    reset();
  };

  const showForm = editing || !stored;
  return (
    <div className="key-row" data-provider={id}>
      <div className="key-row__head">
        <ProviderMark provider={provider} />
        <span className="key-row__label">{provider.label}</span>
        {waiting ? (
          <span className="key-pill key-pill--wait">Waiting</span>
        ) : (
          <span className={stored ? "key-pill key-pill--on" : "key-pill"}>
            {stored && <i className="key-pill__dot" />}
            {stored ? "Connected" : "Not set"}
          </span>
        )}
      </div>
      {showForm ? (
        <div className="key-row__form">
          <KeyField
            inputRef={field}
            label={`${provider.label} API key`}
            placeholder={`Paste your ${provider.label} key (${keyFormatHint(provider)})`}
            value={typed}
            reveal={reveal}
            waiting={waiting}
            onChange={setTyped}
            onReveal={() => setReveal((r) => !r)}
            onSave={() => void saveTyped()}
            onEscape={() => stored && reset()}
          />
          {stored && (
            <button type="button" className="btn btn--ghost" onClick={reset}>
              Cancel
            </button>
          )}
        </div>
      ) : (
        <div className="key-row__stored">
          <span className="key-row__mask">{maskKey(apiKeys[id])}</span>
          <button
            type="button"
            className="btn btn--outline btn--sm"
            disabled={waiting}
            onClick={() => {
              setEditing(true);
              setFocusField(true);
            }}
          >
            Replace
          </button>
          <button
            type="button"
            className="btn btn--danger-soft btn--sm"
            disabled={waiting}
            onClick={() => void remove()}
          >
            Remove
          </button>
        </div>
      )}
      {waiting ? (
        <KeyWaitNote className="key-row__hint" />
      ) : (
        !stored && <div className="key-row__hint">Get a key at {provider.keyPage}</div>
      )}
    </div>
  );
}

/** The key status under a model row: uses the stored key, or asks for one. */
export function KeyStatus({ provider: id, onAdd }: { provider: string; onAdd: () => void }) {
  const { hasKey } = useSettings();
  const provider = keyProvider(id);
  if (hasKey(provider.id)) {
    return (
      <span className="key-status">
        <i className="key-pill__dot" /> Uses your {provider.label} key
      </span>
    );
  }
  return (
    <span className="key-status key-status--missing">
      <Icon name="alert" size={13} /> No {provider.label} key yet —{" "}
      <button type="button" className="link-btn" onClick={onAdd}>
        add one
      </button>
    </span>
  );
}
