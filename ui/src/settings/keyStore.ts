// The providers' API keys live in the desktop's credential store, reached
// through backend commands; they never touch local storage.
import { invoke, type CommandCall } from "../bridge";
import { messageOf } from "../lib/messageOf";
import { KEY_NAMES, emptyApiKeys, type ApiKeys, type KeyProviderId } from "./settings";

export interface KeyStore {
  /** Every stored key (missing ones empty) and the store's own notice, if any. */
  readAll(): Promise<{ keys: ApiKeys; error: string | null }>;
  /** Rejects with a message when the key could not be kept in the store. */
  write(provider: KeyProviderId, value: string): Promise<void>;
  remove(provider: KeyProviderId): Promise<void>;
}

export function backendKeyStore(call: CommandCall = invoke): KeyStore {
  return {
    async readAll() {
      const keys = emptyApiKeys();
      try {
        const answer = await call("get_api_keys", {});
        for (const [provider, name] of Object.entries(KEY_NAMES) as [KeyProviderId, string][]) {
          const value = answer?.keys?.[name];
          if (typeof value === "string") keys[provider] = value.trim();
        }
        return { keys, error: answer?.error ?? null };
      } catch (e) {
        return { keys, error: messageOf(e) };
      }
    },
    async write(provider, value) {
      try {
        await call("set_api_key", { name: KEY_NAMES[provider], value });
      } catch (e) {
        // The value itself never travels on in a message.
        throw messageOf(e).split(value).join("…");
      }
    },
    async remove(provider) {
      try {
        await call("delete_api_key", { name: KEY_NAMES[provider] });
      } catch (e) {
        throw messageOf(e);
      }
    },
  };
}
