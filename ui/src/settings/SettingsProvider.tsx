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
  /** The key takes effect at once; rejects with a message when the credential store did not keep it. */
  saveApiKey: (provider: KeyProviderId, value: string) => Promise<void>;
  hasKey: (provider: KeyProviderId) => boolean;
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
    async (provider: KeyProviderId, value: string) => {
      const trimmed = value.trim();
      touched.current.add(provider);
      setApiKeys((current) => ({ ...current, [provider]: trimmed }));
      if (trimmed) await keys.write(provider, trimmed);
      else await keys.remove(provider);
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
    }),
    [settings, apiKeys, keyStoreNotice, updateSettings, resetSettings, saveApiKey],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsStore {
  const store = useContext(SettingsContext);
  if (!store) throw new Error("useSettings must be used within SettingsProvider");
  return store;
}
