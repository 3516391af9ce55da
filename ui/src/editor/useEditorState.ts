// Reading the editor store from a view: one selected part, drawn again only when it changes.
import { useCallback, useRef, useSyncExternalStore } from "react";
import type { EditorStore } from "./editorStore";
import type { EditorState } from "./editorState";

export function useEditorState<T>(store: EditorStore, select: (state: EditorState) => T, isEqual: (a: T, b: T) => boolean = Object.is): T {
  const memo = useRef<{ state: EditorState; value: T } | null>(null);
  const snapshot = () => {
    const state = store.state;
    const last = memo.current;
    if (last && last.state === state) return last.value;
    const value = select(state);
    const kept = last && isEqual(last.value, value) ? last.value : value;
    memo.current = { state, value: kept };
    return kept;
  };
  const subscribe = useCallback((onChange: () => void) => store.subscribe(onChange), [store]);
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
