// Times as "m:ss" texts. Two rules, each the one its screens show:
// `minutesClock` for a place in the media (the audio panel, the captions and
// their editor), where a second is only reached once it has begun;
// `durationClock` for how long a whole file runs (project cards, batch), to
// the nearest second and with hours from an hour on.

/** Two digits, a leading zero below ten. */
export const twoDigits = (n: number): string => String(n).padStart(2, "0");

/** Whole minutes, a colon and whole seconds with two digits, the seconds rounded down; negative times read 0:00. */
export function minutesClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${twoDigits(whole % 60)}`;
}

/** "m:ss", or "h:mm:ss" from an hour on, to the nearest second; a time that is not positive reads 0:00. */
export function durationClock(seconds: number): string {
  const total = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${twoDigits(m)}:${twoDigits(s)}` : `${m}:${twoDigits(s)}`;
}
