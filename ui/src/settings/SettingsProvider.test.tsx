// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCall } from "../../test/commandCall";
import { backendKeyStore } from "./keyStore";
import { SETTINGS_KEY } from "./settings";
import { SettingsProvider, useSettings } from "./SettingsProvider";

vi.mock("../bridge", () => ({ invoke: vi.fn(async () => ({ keys: {}, error: null })) }));

/**
 * A stand-in for the backend's three key commands. A write answers with
 * `notice` (held for this run only), or is refused with `refusal`; while
 * `hold` is set, each write waits until `release()` lets the oldest through.
 */
function fakeBackend(
  initial: Record<string, string> = {},
  {
    notice = null,
    refusal = null,
    hold = false,
  }: { notice?: string | null; refusal?: string | null; hold?: boolean } = {},
) {
  const stored = new Map(Object.entries(initial));
  const calls: [string, Record<string, unknown>][] = [];
  const held: (() => void)[] = [];
  const call = async <T,>(cmd: string, args: Record<string, unknown>): Promise<T> => {
    calls.push([cmd, args]);
    if (cmd === "get_api_keys") return { keys: Object.fromEntries(stored), error: null } as T;
    if (cmd === "set_api_key") {
      if (hold) await new Promise<void>((go) => held.push(go));
      if (refusal) throw refusal;
      stored.set(args.name as string, args.value as string);
      return { notice } as T;
    }
    if (cmd === "delete_api_key") {
      stored.delete(args.name as string);
      return { notice: null } as T;
    }
    throw `unknown command ${cmd}`;
  };
  const release = async () => {
    await act(async () => held.shift()!());
  };
  return { stored, calls, held, release, keyStore: backendKeyStore(fakeCall(call)) };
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

  it("passes on the notice of a key held for this run only, without the key in it, and the key works", async () => {
    const backend = fakeBackend({}, { notice: "No keyring: the key secret-xyz is kept for this run only" });
    const { result } = setup(backend);
    let notice: string | null = null;
    await act(async () => void (notice = await result.current.saveApiKey("openai", "secret-xyz")));
    expect(notice).toBe("No keyring: the key … is kept for this run only");
    expect(result.current.apiKeys.openai).toBe("secret-xyz");
  });

  it("a key the store refused is not set, and the key stored before stays", async () => {
    const backend = fakeBackend({ morvela_groq_api_key: "gsk_old" }, { refusal: "Refused: gsk_new is not welcome" });
    const { result } = setup(backend);
    await waitFor(() => expect(result.current.apiKeys.groq).toBe("gsk_old"));
    let failure: unknown = null;
    await act(() => result.current.saveApiKey("groq", "gsk_new").catch((e) => void (failure = e)));
    expect(failure).toBe("Refused: … is not welcome");
    expect(result.current.apiKeys.groq).toBe("gsk_old");
    expect(result.current.keyWaiting("groq")).toBe(false);

    await act(() => result.current.saveApiKey("openai", "sk-new").catch(() => {}));
    expect(result.current.hasKey("openai")).toBe(false);
  });

  it("a key waits for the store's answer: not set meanwhile, then set once, and writes go out one at a time", async () => {
    const backend = fakeBackend({}, { hold: true });
    const { result } = setup(backend);
    await act(async () => {});
    let first: string | null | undefined;
    let second: string | null | undefined;
    act(() => void result.current.saveApiKey("deepgram", "dg-first").then((n) => (first = n)));
    act(() => void result.current.saveApiKey("deepgram", "dg-second").then((n) => (second = n)));
    await act(async () => {});
    expect(result.current.keyWaiting("deepgram")).toBe(true);
    expect(result.current.keyWaiting("groq")).toBe(false);
    expect(result.current.hasKey("deepgram")).toBe(false);
    // The second write is sent only once the first has its answer.
    expect(backend.held.length).toBe(1);

    await backend.release();
    expect(first).toBeNull();
    expect(result.current.apiKeys.deepgram).toBe("dg-first");
    expect(result.current.keyWaiting("deepgram")).toBe(true);
    expect(second).toBeUndefined();

    await backend.release();
    expect(second).toBeNull();
    expect(result.current.apiKeys.deepgram).toBe("dg-second");
    expect(backend.stored.get("morvela_deepgram_api_key")).toBe("dg-second");
    expect(result.current.keyWaiting("deepgram")).toBe(false);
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
