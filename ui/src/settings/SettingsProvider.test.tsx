// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCall } from "../../test/commandCall";
import { backendKeyStore } from "./keyStore";
import { SETTINGS_KEY } from "./settings";
import { SettingsProvider, useSettings } from "./SettingsProvider";

vi.mock("../bridge", () => ({ invoke: vi.fn(async () => ({ keys: {}, error: null })) }));

/** A stand-in for the backend's three key commands, with a switch for failed writes. */
function fakeBackend(initial: Record<string, string> = {}, writeError: string | null = null) {
  const stored = new Map(Object.entries(initial));
  const calls: [string, Record<string, unknown>][] = [];
  const call = async <T,>(cmd: string, args: Record<string, unknown>): Promise<T> => {
    calls.push([cmd, args]);
    if (cmd === "get_api_keys") return { keys: Object.fromEntries(stored), error: null } as T;
    if (cmd === "set_api_key") {
      stored.set(args.name as string, args.value as string);
      if (writeError) throw writeError;
      return null as T;
    }
    if (cmd === "delete_api_key") {
      stored.delete(args.name as string);
      return null as T;
    }
    throw `unknown command ${cmd}`;
  };
  return { stored, calls, keyStore: backendKeyStore(fakeCall(call)) };
}

function setup(backend: ReturnType<typeof fakeBackend>) {
  localStorage.clear();
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(SettingsProvider, { storage: localStorage, keyStore: backend.keyStore }, children);
  return renderHook(() => useSettings(), { wrapper });
}

describe("SettingsProvider", () => {
  it("fails outside its provider", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useSettings())).toThrow("useSettings must be used within SettingsProvider");
    spy.mockRestore();
  });

  it("writes the loaded record back at once and after every change", async () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ llmModels: { openai: "gpt-5-mini" }, extra: 1 }));
    const backend = fakeBackend();
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(SettingsProvider, { storage: localStorage, keyStore: backend.keyStore }, children);
    const { result } = renderHook(() => useSettings(), { wrapper });
    await act(async () => {});
    const stored = () => JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect(stored().llmModels.openai).toBe("gpt-6-luna");
    expect(stored().extra).toBe(1);
    act(() => result.current.updateSettings({ source: "groq", autosave: false }));
    expect(stored()).toMatchObject({ source: "groq", autosave: false, extra: 1 });
    expect(result.current.activeModel).toBe("whisper-large-v3-turbo");
    act(() => result.current.resetSettings());
    expect(stored().source).toBe("whisper");
    expect(stored().extra).toBeUndefined();
  });

  it("reads keys at start, saves trimmed keys, deletes on blank, never puts a key in local storage", async () => {
    const backend = fakeBackend({ morvela_groq_api_key: "gsk_start" });
    const { result } = setup(backend);
    await waitFor(() => expect(result.current.apiKeys.groq).toBe("gsk_start"));
    expect(result.current.hasKey("groq")).toBe(true);
    act(() => result.current.updateSettings({ source: "groq" }));
    expect(result.current.transcribeKey).toBe("gsk_start");
    expect(result.current.llm.apiKey).toBe("gsk_start");

    await act(() => result.current.saveApiKey("deepgram", "  dg-secret-1  "));
    expect(backend.stored.get("morvela_deepgram_api_key")).toBe("dg-secret-1");
    expect(result.current.apiKeys.deepgram).toBe("dg-secret-1");

    await act(() => result.current.saveApiKey("groq", "   "));
    expect(backend.stored.has("morvela_groq_api_key")).toBe(false);
    expect(result.current.hasKey("groq")).toBe(false);
    expect(result.current.transcribeKey).toBe("");

    const everything = Object.keys(localStorage)
      .map((k) => localStorage.getItem(k))
      .join("\n");
    expect(everything).not.toContain("dg-secret-1");
    expect(everything).not.toContain("gsk_start");
  });

  it("reports a key the credential store did not keep, while the key still works", async () => {
    const backend = fakeBackend({}, "No keyring: the key secret-xyz is kept for this run only");
    const { result } = setup(backend);
    let failure: unknown = null;
    await act(() => result.current.saveApiKey("openai", "secret-xyz").catch((e) => void (failure = e)));
    expect(failure).toBe("No keyring: the key … is kept for this run only");
    expect(result.current.apiKeys.openai).toBe("secret-xyz");
  });

  it("passes on the store's start-up notice", async () => {
    const keyStore = {
      ...fakeBackend().keyStore,
      readAll: async () => ({ keys: { groq: "", openai: "", gemini: "", deepgram: "" }, error: "No keyring" }),
    };
    localStorage.clear();
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(SettingsProvider, { storage: localStorage, keyStore }, children);
    const { result } = renderHook(() => useSettings(), { wrapper });
    await waitFor(() => expect(result.current.keyStoreNotice).toBe("No keyring"));
  });
});
