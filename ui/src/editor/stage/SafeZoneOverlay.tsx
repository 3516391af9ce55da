// The shading over the preview where a platform's own buttons and texts sit,
// with the safe area outlined. Sizes are percentages of the frame.
import type { SafeZone } from "./safeZones";
import "./SafeZoneOverlay.css";

const pct = (f: number) => `${f * 100}%`;

export function SafeZoneOverlay({ zone, compact }: { zone: SafeZone; compact: boolean }) {
  const tags = !compact && zone.vertical;
  const middle = { top: pct(zone.top), bottom: pct(zone.bottom) };
  return (
    <div className={compact ? "safe-zone safe-zone--compact" : "safe-zone"} aria-hidden="true" data-zone={zone.id}>
      <div className="safe-zone__band safe-zone__band--top" style={{ height: pct(zone.top) }}>
        {tags && zone.top > 0.03 && <span className="safe-zone__tag">Top bar</span>}
      </div>
      <div className="safe-zone__band safe-zone__band--bottom" style={{ height: pct(zone.bottom) }}>
        {tags && <span className="safe-zone__tag">Caption &amp; handle</span>}
      </div>
      <div className="safe-zone__band safe-zone__band--right" style={{ ...middle, width: pct(zone.right) }}>
        {tags && zone.right > 0.12 && <span className="safe-zone__tag safe-zone__tag--vertical">Actions</span>}
      </div>
      <div className="safe-zone__band safe-zone__band--left" style={{ ...middle, width: pct(zone.left) }} />
      <div className="safe-zone__safe" style={{ ...middle, left: pct(zone.left), right: pct(zone.right) }}>
        {!compact && <span className="safe-zone__tag safe-zone__tag--safe">Caption safe</span>}
      </div>
    </div>
  );
}
