// The page's side of the timeline controller: the window's pointer events.
import type { TimelinePlatform } from "./timelineController";

export const pageTimelinePlatform: TimelinePlatform = {
  listen: (type, listener) => {
    window.addEventListener(type, listener);
    return () => window.removeEventListener(type, listener);
  },
};
