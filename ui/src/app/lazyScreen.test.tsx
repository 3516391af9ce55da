// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement, useEffect } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CrashScreen } from "../shell/CrashScreen";
import type { ScreenProps } from "../shell/screenProps";
import { lazyScreen } from "./lazyScreen";

afterEach(cleanup);

const props = { view: {}, actions: {}, active: true } as unknown as ScreenProps;

/** A screen that counts its mounts and shows which props it got. */
function countingScreen() {
  const mounts = { count: 0 };
  function Screen({ active }: ScreenProps) {
    useEffect(() => {
      mounts.count++;
    }, []);
    return createElement("p", { className: "screen" }, active ? "active" : "hidden");
  }
  return { Screen, mounts };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const shown = () => document.querySelector(".screen")?.textContent ?? null;

describe("a screen loaded with its chunk", () => {
  it("shows nothing until its chunk arrives, then the screen, mounted once, following its props", async () => {
    const { Screen, mounts } = countingScreen();
    const chunk = deferred<typeof Screen>();
    const lazy = lazyScreen(() => chunk.promise);
    const view = render(createElement(lazy.screen, props));
    expect(shown()).toBeNull();
    await act(async () => chunk.resolve(Screen));
    expect(shown()).toBe("active");
    view.rerender(createElement(lazy.screen, { ...props, active: false }));
    expect(shown()).toBe("hidden");
    expect(mounts.count).toBe(1);
  });

  it("once preloaded, draws the screen in its first commit, and the chunk is fetched once", async () => {
    const { Screen } = countingScreen();
    let fetched = 0;
    const lazy = lazyScreen(async () => (fetched++, Screen));
    await lazy.preload();
    await lazy.preload();
    render(createElement(lazy.screen, props));
    expect(shown()).toBe("active");
    expect(fetched).toBe(1);
  });

  it("a chunk that failed to load is fetched again by the next preload", async () => {
    const { Screen } = countingScreen();
    const answers = [Promise.reject(new Error("offline")), Promise.resolve(Screen)];
    const lazy = lazyScreen(() => answers.shift()!);
    await expect(lazy.preload()).rejects.toThrow("offline");
    await lazy.preload();
    render(createElement(lazy.screen, props));
    expect(shown()).toBe("active");
  });

  it("a chunk that failed to load while its screen was shown loads again on the crash screen's Try again", async () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const { Screen, mounts } = countingScreen();
    let fetched = 0;
    const lazy = lazyScreen(async () => {
      if (++fetched === 1) throw new Error("Importing a module script failed.");
      return Screen;
    });
    render(createElement(CrashScreen, null, createElement(lazy.screen, props)));
    await act(async () => {});
    expect(screen.getByRole("alert").textContent).toContain("Importing a module script failed.");
    await act(async () => fireEvent.click(screen.getByText("Try again")));
    expect(shown()).toBe("active");
    expect([fetched, mounts.count]).toEqual([2, 1]);
    // Loaded now: a later mount draws it at once, fetching nothing.
    cleanup();
    render(createElement(lazy.screen, props));
    expect(shown()).toBe("active");
    expect(fetched).toBe(2);
    quiet.mockRestore();
  });
});
