// A screen whose code is a chunk of its own, fetched the first time it is
// needed. `preload` fetches it ahead; once it is in, a screen mounts with it
// at once, without a pass through Suspense (no empty frame), and a screen
// mounted while the chunk was still on its way keeps the lazy wrapper for
// its life, so it never remounts when the chunk arrives. A chunk that failed
// to load is fetched again by the next mount (the crash screen's "Try
// again") or preload.
import { createElement, lazy, Suspense, useState } from "react";
import type { Screen, ScreenProps } from "../shell/screenProps";

export interface LazyScreen {
  screen: Screen;
  preload: () => Promise<Screen>;
}

export function lazyScreen(load: () => Promise<Screen>): LazyScreen {
  let loaded: Screen | null = null;
  let pending: Promise<Screen> | null = null;
  const deferred = () => lazy(() => preload().then((screen) => ({ default: screen })));
  let Deferred = deferred();
  const preload = () =>
    (pending ??= load().then(
      (screen) => (loaded = screen),
      (error: unknown) => {
        // A lazy wrapper keeps what its load gave, a failure too: a later mount gets a fresh one, which loads again.
        pending = null;
        Deferred = deferred();
        throw error;
      },
    ));
  function LazyScreenHost(props: ScreenProps) {
    const [Ready] = useState<Screen | null>(() => loaded);
    const [Waiting] = useState(() => Deferred);
    if (Ready) return createElement(Ready, props);
    return createElement(Suspense, { fallback: null }, createElement(Waiting, props));
  }
  return { screen: LazyScreenHost, preload };
}
