// The page's side of the stage controller: animation frames, the bleep tone
// on an audio context, and the engine's caption overlay.
import { PreviewRenderer } from "../../engine/preview";
import type { BleepTone, StagePlatform } from "./stageController";

/** A 1000 Hz oscillator into a gain held at 0, started once; null where no audio context can be made. */
function audioTone(): BleepTone | null {
  try {
    const Context =
      window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    const context = new Context();
    const oscillator = context.createOscillator();
    oscillator.frequency.value = 1000;
    const gain = context.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start();
    return {
      to: (level) => {
        try {
          if (level > 0 && context.state === "suspended") void context.resume().catch(() => {});
          gain.gain.setTargetAtTime(level, context.currentTime, 0.002);
        } catch {
          // a closed context leaves the bleep muting only
        }
      },
      close: () => void context.close().catch(() => {}),
    };
  } catch {
    return null;
  }
}

export const pageStagePlatform: StagePlatform = {
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (id) => cancelAnimationFrame(id),
  createTone: audioTone,
  createOverlay: (width, height) => new PreviewRenderer({ width, height }),
};
