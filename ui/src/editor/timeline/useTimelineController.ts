// The timeline's effects, one named hook per concern; each starts one part of
// the timeline controller as its inputs change. The logic itself is the
// controller's (timelineController.ts).
import { useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { TimelineController, type TimelineInputs, type TimelineState } from "./timelineController";
import { pageTimelinePlatform } from "./timelinePlatform";

/** The timeline's controller, kept for the timeline's life, with each of its parts run by its own hook, and its state now. */
export function useTimelineController(
  inputs: TimelineInputs,
  scroll: RefObject<HTMLDivElement | null>,
): { controller: TimelineController; state: TimelineState } {
  const [controller] = useState(() => new TimelineController(pageTimelinePlatform));
  const state = useControllerState(controller);
  // After every commit, before any other effect: the scroll area and the inputs as they are now.
  useLayoutEffect(() => {
    controller.setScroller(scroll.current);
    controller.update(inputs);
  });
  useZoomFit(controller, inputs.info, inputs.duration);
  useViewWidth(controller, scroll);
  useWheelZoom(controller, scroll);
  useFollowPlayhead(controller, inputs, state);
  return { controller, state };
}

/**
 * The controller's state, heard from a layout effect declared before the
 * others: a fit or a measure made before the first paint draws again before it.
 */
function useControllerState(controller: TimelineController): TimelineState {
  const [state, setState] = useState(controller.state);
  useLayoutEffect(() => {
    setState(controller.state);
    return controller.subscribe((next) => setState(next));
  }, [controller]);
  return state;
}

/** The zoom is fitted once per media path, before the first paint of the media. */
function useZoomFit(controller: TimelineController, info: TimelineInputs["info"], duration: number): void {
  useLayoutEffect(() => controller.fit(), [controller, info, duration]);
}

/** The scroll area's width, measured at once and on every resize, for drawing only the clips near the view. */
function useViewWidth(controller: TimelineController, scroll: RefObject<HTMLDivElement | null>): void {
  useLayoutEffect(() => {
    const el = scroll.current;
    if (!el) return;
    const measure = () => controller.measure();
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [controller, scroll]);
}

/** Ctrl+wheel zooms; the listener is not passive, so the page's own zoom can be suppressed. */
function useWheelZoom(controller: TimelineController, scroll: RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    const el = scroll.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => controller.wheel(e);
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [controller, scroll]);
}

/** After each change of the time, the zoom, the follow or the play state, the view follows the playhead. */
function useFollowPlayhead(
  controller: TimelineController,
  inputs: TimelineInputs,
  { pps, follow }: TimelineState,
): void {
  const { currentTime, isPlaying, info } = inputs;
  useEffect(() => controller.followPlayhead(), [controller, currentTime, pps, follow, isPlaying, info]);
}
