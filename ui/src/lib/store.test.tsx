// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { shallowEqual, Store } from "./store";
import { useStore } from "./useStore";

interface Player {
  time: number;
  title: string;
  tags: string[];
}

class PlayerStore extends Store<Player> {
  constructor() {
    super({ time: 0, title: "A", tags: ["x"] });
  }
  set(patch: Partial<Player>) {
    this.setState(patch);
  }
}

describe("Store", () => {
  it("tells its listeners the new and previous state, and nothing for a patch that changes nothing", () => {
    const store = new PlayerStore();
    const heard: [number, number][] = [];
    const stop = store.subscribe((next, previous) => heard.push([next.time, previous.time]));
    const before = store.state;
    store.set({ title: "A" });
    store.set({});
    expect(store.state).toBe(before);
    store.set({ time: 1 });
    expect(before.time).toBe(0); // replaced, never changed in place
    stop();
    store.set({ time: 2 });
    expect(heard).toEqual([[1, 0]]);
    expect(store.getState().time).toBe(2);
  });

  it("draws a view again only when the part it selects changes", () => {
    const store = new PlayerStore();
    const draws = { time: 0, title: 0, summary: 0 };
    function Time() {
      draws.time++;
      return <span data-testid="time">{useStore(store, (s) => s.time)}</span>;
    }
    function Title() {
      draws.title++;
      return <span data-testid="title">{useStore(store, (s) => s.title)}</span>;
    }
    function Summary() {
      draws.summary++;
      // A selector that builds a new record on every call: equal records must not redraw.
      const { title, count } = useStore(store, (s) => ({ title: s.title, count: s.tags.length }), shallowEqual);
      return <span data-testid="summary">{`${title}:${count}`}</span>;
    }
    const view = render(
      <>
        <Time />
        <Title />
        <Summary />
      </>,
    );
    const start = { ...draws };
    for (let t = 1; t <= 60; t++) act(() => store.set({ time: t / 60 }));
    expect(draws.time - start.time).toBe(60);
    expect(draws.title).toBe(start.title);
    expect(draws.summary).toBe(start.summary);
    act(() => store.set({ title: "B" }));
    expect(view.getByTestId("title").textContent).toBe("B");
    expect(view.getByTestId("summary").textContent).toBe("B:1");
    expect(draws.time - start.time).toBe(60);
  });

  it("follows a selector that changes with the view's own props", () => {
    const store = new PlayerStore();
    let pick: (n: number) => void = () => {};
    function Tag() {
      const [index, setIndex] = useState(0);
      pick = setIndex;
      return <span data-testid="tag">{useStore(store, (s) => s.tags[index] ?? "-")}</span>;
    }
    const view = render(<Tag />);
    act(() => store.set({ tags: ["x", "y"] }));
    expect(view.getByTestId("tag").textContent).toBe("x");
    act(() => pick(1));
    expect(view.getByTestId("tag").textContent).toBe("y");
  });
});
