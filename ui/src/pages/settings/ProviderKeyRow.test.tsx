// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { emptyApiKeys } from "../../settings/settings";
import type { KeyStore } from "../../settings/keyStore";
import { SettingsProvider } from "../../settings/SettingsProvider";
import { ToastProvider } from "../../shell/ToastProvider";
import { KEY_WAIT_NOTE, ProviderKeyRow } from "./ProviderKeyRow";

vi.mock("../../bridge", () => ({ invoke: vi.fn(async () => ({ keys: {}, error: null })) }));

afterEach(cleanup);

/** A key store whose writes each wait until the test settles them. */
function heldStore() {
  const writes: { value: string; settle: (notice: string | null) => void; refuse: (why: string) => void }[] = [];
  const keyStore: KeyStore = {
    readAll: async () => ({ keys: emptyApiKeys(), error: null }),
    write: (_provider, value) =>
      new Promise((settle, refuse) => writes.push({ value, settle, refuse: (why) => refuse(why) })),
    remove: async () => null,
  };
  return { keyStore, writes };
}

function mount(keyStore: KeyStore) {
  render(
    createElement(
      ToastProvider,
      null,
      createElement(SettingsProvider, { storage: null, keyStore }, createElement(ProviderKeyRow, { provider: "groq" })),
    ),
  );
}

const row = () => document.querySelector("[data-provider=groq]") as HTMLElement;
const pill = () => row().querySelector(".key-pill")!.textContent;
const saveButton = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
const toasts = () => document.querySelector(".toast-host")?.textContent ?? "";

async function typeAndSave(key: string) {
  fireEvent.change(screen.getByLabelText("Groq API key"), { target: { value: key } });
  await act(async () => fireEvent.click(saveButton()));
}

describe("provider key row", () => {
  it("says it waits while the keyring has not answered, and saved only once it has", async () => {
    const { keyStore, writes } = heldStore();
    mount(keyStore);
    await act(async () => {});
    await typeAndSave("gsk_waiting0123456789");
    expect(writes.map((w) => w.value)).toEqual(["gsk_waiting0123456789"]);
    expect(pill()).toBe("Waiting");
    expect(row().textContent).toContain(KEY_WAIT_NOTE);
    expect(saveButton().disabled).toBe(true);
    expect(toasts()).not.toContain("key saved");

    await act(async () => writes[0].settle(null));
    expect(pill()).toBe("Connected");
    expect(row().querySelector(".key-row__mask")!.textContent).toBe("gsk_••••••••6789");
    expect(row().textContent).not.toContain(KEY_WAIT_NOTE);
    expect(toasts()).toContain("Groq key saved on this machine");
  });

  it("a refusal is told, the key is not set and stays in the field; a key held for this run warns", async () => {
    const { keyStore, writes } = heldStore();
    mount(keyStore);
    await act(async () => {});
    await typeAndSave("gsk_refused0123456789");
    await act(async () => writes[0].refuse("The system keyring refused it (no)."));
    expect(pill()).toBe("Not set");
    expect(document.querySelector(".toast--error")!.textContent).toBe(
      "Could not save the Groq key: The system keyring refused it (no).",
    );
    expect(toasts()).not.toContain("key saved");
    expect((screen.getByLabelText("Groq API key") as HTMLInputElement).value).toBe("gsk_refused0123456789");

    await act(async () => fireEvent.click(saveButton()));
    await act(async () => writes[1].settle("Kept until Morvela quits."));
    expect(pill()).toBe("Connected");
    expect(document.querySelector(".toast--warning")!.textContent).toBe("Kept until Morvela quits.");
    expect(toasts()).not.toContain("key saved");
  });
});
