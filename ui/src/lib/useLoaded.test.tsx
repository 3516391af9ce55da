// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useLoaded } from "./useLoaded";

/** A read the test answers by hand, one per call. */
function reads() {
  const pending: { key: string; answer: (v: string) => void; fail: () => void }[] = [];
  const load = (key: string) => () =>
    new Promise<string>((resolve, reject) =>
      pending.push({ key, answer: resolve, fail: () => reject(new Error("no")) }),
    );
  return { pending, load };
}

describe("useLoaded", () => {
  it("shows the first value until the answer, keeps it on a failure, and takes the setter's", async () => {
    const r = reads();
    const { result, rerender } = renderHook(({ key }) => useLoaded(r.load(key), "none", key), {
      initialProps: { key: "a" },
    });
    expect(result.current[0]).toBe("none");
    rerender({ key: "a" });
    expect(r.pending.map((p) => p.key)).toEqual(["a"]);
    await act(async () => r.pending[0].answer("A"));
    expect(result.current[0]).toBe("A");

    rerender({ key: "b" });
    await act(async () => r.pending[1].fail());
    expect(result.current[0]).toBe("A");
    act(() => result.current[1]("typed"));
    expect(result.current[0]).toBe("typed");
  });

  it("drops a late answer for an older key", async () => {
    const r = reads();
    const { result, rerender } = renderHook(({ key }) => useLoaded(r.load(key), "none", key), {
      initialProps: { key: "a" },
    });
    rerender({ key: "b" });
    await act(async () => r.pending[1].answer("B"));
    await act(async () => r.pending[0].answer("A late"));
    expect(result.current[0]).toBe("B");
  });
});
