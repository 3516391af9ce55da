// The providers' API keys live in the desktop's credential store, reached
// through backend commands; they never touch local storage.
import { invoke, type CommandCall } from "../bridge";
import { messageOf } from "../lib/messageOf";
import { KEY_NAMES, emptyApiKeys, type ApiKeys, type KeyProviderId } from "./settings";

export interface KeyStore {
  /** Every stored key (missing ones empty) and the store's own notice, if any. */
  readAll(): Promise<{ keys: ApiKeys; error: string | null }>;
  /**
   * Settles only when the store has answered, however long its own password
   * window stays open: null once it keeps the key, or a notice when no store
   * answers and the key holds for this run only. Rejects with a message when
   * the store answered without keeping it.
   */
  write(provider: KeyProviderId, value: string): Promise<string | null>;
  /** Null once the store removed the key, or a notice when it is gone for this run only. */
  remove(provider: KeyProviderId): Promise<string | null>;
}

/** The value itself never travels on in a message. */
const masked = (text: string, value: string) => (value ? text.split(value).join("…") : text);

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
      let answer;
      try {
        answer = await call("set_api_key", { name: KEY_NAMES[provider], value });
      } catch (e) {
        throw masked(messageOf(e), value);
      }
      return answer?.notice ? masked(answer.notice, value) : null;
    },
    async remove(provider) {
      let answer;
      try {
        answer = await call("delete_api_key", { name: KEY_NAMES[provider] });
      } catch (e) {
        throw messageOf(e);
      }
      return answer?.notice ?? null;
    },
  };
}
