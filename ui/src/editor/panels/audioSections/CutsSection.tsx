// Audio → Cuts: how many cuts, the time they remove and the new length, with
// the button that removes them all; shown once there is a cut.
import { minutesClock } from "../../../lib/clock";
import { totalLength } from "../../../model/cuts";
import { durationLabel } from "../audioText";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

export function CutsSection({ info, cuts, onRemoveCuts }: AudioSectionProps) {
  if (cuts.length === 0) return null;
  const removed = totalLength(cuts);
  const duration = info.duration ?? 0;
  return (
    <AudioCard title="Cuts" meta="Skipped while playing, removed in the export">
      <div className="audio-figures">
        <div className="figure">
          <span className="figure__value">{cuts.length}</span>
          <span className="figure__label">Cuts</span>
        </div>
        <div className="figure">
          <span className="figure__value">−{durationLabel(removed)}</span>
          <span className="figure__label">Removed</span>
        </div>
        <div className="figure">
          <span className="figure__value">{minutesClock(Math.max(0, duration - removed))}</span>
          <span className="figure__label">New length</span>
        </div>
      </div>
      <button type="button" className="btn btn--outline btn--full" onClick={onRemoveCuts}>
        Remove all cuts
      </button>
    </AudioCard>
  );
}
