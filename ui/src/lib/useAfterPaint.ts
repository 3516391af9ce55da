// Runs `then` once, just after the picture of the first commit has been
// handed to the window: an animation frame (the paint is next), then a task
// (the paint is done). Work that may wait for the first picture goes here.
import { useEffect } from "react";

export function useAfterPaint(then: () => void): void {
  useEffect(() => {
    let timer = 0;
    const frame = requestAnimationFrame(() => (timer = window.setTimeout(then, 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [then]);
}
