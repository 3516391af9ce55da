import { describe, expect, it, vi } from "vitest";
import { deferred, settle } from "../../test/editorFakes";
import type { ConfirmAnswer, ConfirmOptions } from "./ConfirmProvider";
import {
  STOP_AND_CLOSE,
  answerCloseRequests,
  decideClose,
  type CloseGuard,
  type WindowCloseBridge,
} from "./windowClose";

function chooser(answer: ConfirmAnswer) {
  const asked: string[] = [];
  return { asked, choose: async (o: ConfirmOptions) => (asked.push(o.title), answer) };
}

describe("deciding a close", () => {
  it("asks before stopping what runs; declining stops nothing and keeps the window", async () => {
    const stop = vi.fn(async () => {});
    const settle = vi.fn(async () => true);
    const { asked, choose } = chooser("cancel");
    expect(await decideClose([{ running: () => true, stop }, { settle }], choose)).toBe(false);
    expect(asked).toEqual([STOP_AND_CLOSE]);
    expect(stop).not.toHaveBeenCalled();
    expect(settle).not.toHaveBeenCalled();
  });

  it("stopping waits for every run to end before the projects settle, and any of them may keep the window", async () => {
    const order: string[] = [];
    const ended = deferred<void>();
    const guards: CloseGuard[] = [
      { settle: async () => (order.push("editor"), true) },
      { running: () => true, stop: () => ended.promise.then(() => void order.push("export gone")) },
      { running: () => false, stop: async () => void order.push("never") },
    ];
    const decided = decideClose(guards, chooser("confirm").choose);
    await settle();
    expect(order).toEqual([]);
    ended.resolve();
    expect(await decided).toBe(true);
    expect(order).toEqual(["export gone", "editor"]);
    expect(
      await decideClose([{ settle: async () => false }, { settle: async () => true }], chooser("confirm").choose),
    ).toBe(false);
  });
});

describe("answering the shell's close requests", () => {
  function fakeBridge() {
    let handler: ((request: number) => void) | null = null;
    const acks: number[] = [];
    const answers: [number, boolean][] = [];
    const bridge: WindowCloseBridge = {
      listen: async (h) => ((handler = h), () => (handler = null)),
      acknowledge: async (r) => void acks.push(r),
      answer: async (r, close) => void answers.push([r, close]),
    };
    return { bridge, acks, answers, request: (r: number) => handler?.(r) };
  }

  it("acknowledges every request at once, decides one at a time, and answers what was decided", async () => {
    const b = fakeBridge();
    const kept = deferred<boolean>();
    let result: Promise<boolean> = kept.promise;
    const failed = vi.fn();
    const end = answerCloseRequests(b.bridge, {
      guards: () => [{ settle: () => result }],
      choose: chooser("confirm").choose,
      failed,
    });
    await settle();
    b.request(1);
    b.request(2);
    await settle();
    expect(b.acks).toEqual([1, 2]);
    expect(b.answers).toEqual([]);
    kept.resolve(false);
    await settle();
    expect(b.answers).toEqual([[1, false]]);
    result = Promise.resolve(true);
    b.request(3);
    await settle();
    expect(b.answers).toEqual([
      [1, false],
      [3, true],
    ]);
    // A guard that throws keeps the window and says why.
    result = Promise.reject(new Error("broken"));
    b.request(4);
    await settle();
    expect(b.answers.at(-1)).toEqual([4, false]);
    expect(failed).toHaveBeenCalledWith("Could not get ready to close: broken");
    end();
    b.request(5);
    await settle();
    expect(b.acks).toEqual([1, 2, 3, 4]);
  });
});
