import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { pageStorage } from "../lib/storage";
import { backendKeyStore, type KeyStore } from "./keyStore";
import {
  activeModelOf,
  defaultSettings,
  emptyApiKeys,
  llmConfigOf,
  loadSettings,
  storeSettings,
  transcribeKeyOf,
  type ApiKeys,
  type KeyProviderId,
  type LlmConfig,
  type Settings,
} from "./settings";

export interface SettingsStore {
  settings: Settings;
  activeModel: string;
  apiKeys: ApiKeys;
  transcribeKey: string;
  llm: LlmConfig;
  /** What the credential store said at start (e.g. that keys only last this run), or null. */
  keyStoreNotice: string | null;
  updateSettings: (patch: Partial<Settings>) => void;
  resetSettings: () => void;
  /**
   * Takes effect only once the credential store has answered: resolves with
   * null when it keeps the key (or removed it), or with the store's notice when
   * the key holds for this run only. Rejects with the store's message when it
   * did not keep the key; the provider's key then stays as it was.
   */
  saveApiKey: (provider: KeyProviderId, value: string) => Promise<string | null>;
  hasKey: (provider: KeyProviderId) => boolean;
  /** Whether a save or removal of the provider's key waits for the credential store's answer. */
  keyWaiting: (provider: KeyProviderId) => boolean;
}

const SettingsContext = createContext<SettingsStore | null>(null);

export function SettingsProvider({
  children,
  storage = pageStorage(),
  keyStore,
}: {
  children?: ReactNode;
  storage?: Storage | null;
  keyStore?: KeyStore;
}) {
  const [keys] = useState(() => keyStore ?? backendKeyStore());
  const [settings, setSettings] = useState<Settings>(() => loadSettings(storage));
  const [apiKeys, setApiKeys] = useState<ApiKeys>(emptyApiKeys);
  const [keyStoreNotice, setKeyStoreNotice] = useState<string | null>(null);
  // Keys saved before the start-up read answers win over what it returns.
  const touched = useRef(new Set<KeyProviderId>());
  // Writes waiting for the store, by provider; one at a time per key, so that
  // the store ends with the last one asked for whatever order answers come in.
  const [waiting, setWaiting] = useState<Partial<Record<KeyProviderId, number>>>({});
  const queue = useRef<Partial<Record<KeyProviderId, Promise<unknown>>>>({});

  // Written after loading too, so new defaults and migrated models are stored.
  useEffect(() => {
    storeSettings(storage, settings);
  }, [storage, settings]);

  useEffect(() => {
    let live = true;
    void keys.readAll().then(({ keys: stored, error }) => {
      if (!live) return;
      setApiKeys((current) => {
        const next = { ...current };
        for (const provider of Object.keys(stored) as KeyProviderId[]) {
          if (!touched.current.has(provider)) next[provider] = stored[provider];
        }
        return next;
      });
      setKeyStoreNotice(error);
    });
    return () => {
      live = false;
    };
  }, [keys]);

  const updateSettings = useCallback((patch: Partial<Settings>) => {
    setSettings((current) => ({ ...current, ...patch }) as Settings);
  }, []);
  const resetSettings = useCallback(() => setSettings(defaultSettings()), []);

  const saveApiKey = useCallback(
    (provider: KeyProviderId, value: string) => {
      const trimmed = value.trim();
      const count = (by: number) => setWaiting((w) => ({ ...w, [provider]: (w[provider] ?? 0) + by }));
      count(1);
      const write = (queue.current[provider] ?? Promise.resolve())
        .catch(() => {})
        .then(async () => {
          const notice = trimmed ? await keys.write(provider, trimmed) : await keys.remove(provider);
          touched.current.add(provider);
          setApiKeys((current) => ({ ...current, [provider]: trimmed }));
          return notice;
        });
      queue.current[provider] = write;
      return write.finally(() => count(-1));
    },
    [keys],
  );

  const value = useMemo<SettingsStore>(
    () => ({
      settings,
      activeModel: activeModelOf(settings),
      apiKeys,
      transcribeKey: transcribeKeyOf(settings, apiKeys),
      llm: llmConfigOf(settings, apiKeys),
      keyStoreNotice,
      updateSettings,
      resetSettings,
      saveApiKey,
      hasKey: (provider) => (apiKeys[provider] ?? "").trim() !== "",
      keyWaiting: (provider) => (waiting[provider] ?? 0) > 0,
    }),
    [settings, apiKeys, keyStoreNotice, waiting, updateSettings, resetSettings, saveApiKey],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsStore {
  const store = useContext(SettingsContext);
  if (!store) throw new Error("useSettings must be used within SettingsProvider");
  return store;
}
