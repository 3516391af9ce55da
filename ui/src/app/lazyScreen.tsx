// A screen whose code is a chunk of its own, fetched the first time it is
// needed. `preload` fetches it ahead; once it is in, a screen mounts with it
// at once, without a pass through Suspense (no empty frame), and a screen
// mounted while the chunk was still on its way keeps the lazy wrapper for
// its life, so it never remounts when the chunk arrives.
import { createElement, lazy, Suspense, useState } from "react";
import type { Screen, ScreenProps } from "../shell/screenProps";

export interface LazyScreen {
  screen: Screen;
  preload: () => Promise<Screen>;
}

export function lazyScreen(load: () => Promise<Screen>): LazyScreen {
  let loaded: Screen | null = null;
  let pending: Promise<Screen> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (screen) => (loaded = screen),
      (error: unknown) => {
        pending = null; // a later mount tries again
        throw error;
      },
    ));
  const Deferred = lazy(() => preload().then((screen) => ({ default: screen })));
  function LazyScreenHost(props: ScreenProps) {
    const [Ready] = useState<Screen | null>(() => loaded);
    if (Ready) return createElement(Ready, props);
    return createElement(Suspense, { fallback: null }, createElement(Deferred, props));
  }
  return { screen: LazyScreenHost, preload };
}
