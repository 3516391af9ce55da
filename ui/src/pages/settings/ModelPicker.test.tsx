// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { CHAT_PROVIDERS } from "../../settings/settings";
import { ModelPicker } from "./ModelPicker";

afterEach(cleanup);

const models = CHAT_PROVIDERS[1].models; // OpenAI

function Picker({ initial, seen }: { initial: string; seen: string[] }) {
  const [value, setValue] = useState(initial);
  return createElement(ModelPicker, {
    models,
    value,
    label: "Chat model",
    onChange: (v: string) => {
      seen.push(v);
      setValue(v);
    },
  });
}

const select = () => screen.getByLabelText("Chat model") as HTMLSelectElement;
const idField = () => screen.queryByLabelText("Chat model ID") as HTMLInputElement | null;

describe("model picker", () => {
  it("opens in custom mode for an unlisted ID and trims what is typed", () => {
    const seen: string[] = [];
    render(createElement(Picker, { initial: "my-model", seen }));
    expect(select().value).toBe("__custom__");
    expect(idField()!.value).toBe("my-model");
    fireEvent.change(idField()!, { target: { value: "  other-id " } });
    expect(seen).toEqual(["other-id"]);
    fireEvent.change(select(), { target: { value: "gpt-6-sol" } });
    expect(idField()).toBeNull();
    expect(seen.at(-1)).toBe("gpt-6-sol");
  });

  it("enters custom mode without changing the value, and stays there while the ID is listed", () => {
    const seen: string[] = [];
    render(createElement(Picker, { initial: "gpt-6-luna", seen }));
    expect(idField()).toBeNull();
    fireEvent.change(select(), { target: { value: "__custom__" } });
    expect(seen).toEqual([]);
    expect(idField()!.value).toBe("gpt-6-luna");
    fireEvent.change(idField()!, { target: { value: "gpt-6-sol" } });
    expect(idField()).not.toBeNull();
    expect(select().value).toBe("__custom__");
  });
});
