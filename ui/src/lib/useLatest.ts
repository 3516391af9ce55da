// The latest value of a prop, for handlers, timers and frame loops that
// outlive the render that made them.
import { useRef } from "react";

export function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
