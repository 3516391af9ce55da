// A value read once while the view is mounted, and again when `key` changes.
// Until the answer comes, and when the read fails, the value stays as it was;
// an answer that comes after the view went or the key changed is dropped. The
// setter lets the view change the value itself (a switch, a refresh). The
// timeline's usePathAnswer differs: it shows an answer only for the path it
// was asked for, and says when the read failed.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";

export function useLoaded<T>(load: () => Promise<T>, initial: T, key?: unknown): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState(initial);
  useEffect(() => {
    let live = true;
    load().then(
      (answer) => live && setValue(() => answer),
      () => {},
    );
    return () => {
      live = false;
    };
    // `load` is the render's own closure: one read per key, not one per render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return [value, setValue];
}
