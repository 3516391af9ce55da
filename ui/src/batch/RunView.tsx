// The review step once a run has started: the run's head with its counts,
// clock and overall bar, the actions after it, and one row per file.
import { Icon } from "../controls/Icon";
import { Spinner } from "../controls/Spinner";
import { failureText } from "../lib/messageOf";
import { plural } from "../lib/plural";
import { STAGE_LABELS, isBusy, type BatchFile, type BatchStore } from "./batchStore";
import { runFraction } from "./batchText";
import { fileNameOf } from "../lib/paths";
import { durationClock } from "../lib/clock";

export interface RunViewProps {
  store: BatchStore;
  files: readonly BatchFile[];
  running: boolean;
  stopped: boolean;
  startedAt: number;
  finishedAt: number | null;
  currentId: string | null;
  now: number;
  onOpenProject: (id: string) => void;
}

/** A message whose own lead-in says it failed ("Transcription failed: …") needs no "Failed" before it. */
const SAYS_FAILED = /^[^:]*\bfailed\b/i;

function statusText(f: BatchFile): string {
  if (f.status === "ready") return "Not run";
  let text = STAGE_LABELS[f.status];
  if ((f.status === "exporting" || f.status === "cleaning") && f.progress > 0) text += ` ${Math.round(f.progress)}%`;
  if (f.status === "failed" && f.error) text = failureText(text, f.error, [SAYS_FAILED]);
  if (f.status === "done" && f.outputPath) text += ` · ${fileNameOf(f.outputPath)}`;
  return text;
}

function StateMark({ file }: { file: BatchFile }) {
  if (file.status === "done") return <Icon name="check" size={15} />;
  if (file.status === "failed") return <Icon name="alert" size={15} />;
  if (file.status === "cancelled") return <Icon name="close" size={15} />;
  if (isBusy(file.status)) return <Spinner size="xs" />;
  return <span className="brun__dot" />;
}

export function RunView({
  store,
  files,
  running,
  stopped,
  startedAt,
  finishedAt,
  currentId,
  now,
  onOpenProject,
}: RunViewProps) {
  const done = files.filter((f) => f.status === "done").length;
  const failed = files.filter((f) => f.status === "failed").length;
  const rest = files.filter((f) => f.status === "cancelled" || f.status === "ready").length;
  const elapsed = ((finishedAt ?? now) - startedAt) / 1000;
  const fraction = runFraction(files);
  const remaining = fraction > 0 ? elapsed / fraction - elapsed : 0;
  const current = files.find((f) => f.id === currentId);
  const title = running ? "Batch running" : stopped ? "Batch cancelled" : "Batch finished";
  const percent = Math.round(fraction * 100);
  return (
    <div className="bstep brun" data-step="run">
      <div className="brun__head">
        <h2>{title}</h2>
        <p className="brun__counts">
          {done} of {files.length} done
          {failed > 0 && ` · ${failed} failed`}
          {` · ${durationClock(elapsed)} elapsed`}
          {running && fraction > 0.02 && ` · about ${durationClock(remaining)} left`}
        </p>
        <div
          className="bar brun__bar"
          role="progressbar"
          aria-label="Batch progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div className="bar__fill" style={{ width: `${Math.max(1, fraction * 100)}%` }} />
        </div>
      </div>
      {!running && (
        <div className="brun__actions">
          {failed > 0 && (
            <button type="button" className="btn btn--accent" onClick={() => void store.runBatch(store.retryIds())}>
              <Icon name="reset" size={13} /> Retry {failed} failed
            </button>
          )}
          {rest > 0 && (
            <button type="button" className="btn btn--accent" onClick={() => void store.runBatch(store.continueIds())}>
              <Icon name="play" size={13} /> Continue with {plural(rest, "file")}
            </button>
          )}
          <button type="button" className="btn btn--outline" onClick={store.backToSettings}>
            Back to settings
          </button>
          <button type="button" className="btn btn--ghost" onClick={store.newBatch}>
            <Icon name="plus" size={13} /> New batch
          </button>
        </div>
      )}
      {running && current && (
        <div className="note brun__now">
          <Spinner size="xs" />
          <span>
            {current.name}: {STAGE_LABELS[current.status].toLowerCase()}…
          </span>
        </div>
      )}
      <div className="brun__rows">
        {files.map((f) => (
          <div className={`brun__row brun__row--${f.status}`} key={f.id} data-file={f.name} data-status={f.status}>
            <span className="brun__mark">
              <StateMark file={f} />
            </span>
            <div className="brun__text">
              <span className="brun__name" title={f.path}>
                {f.name}
              </span>
              <span className="brun__status">{statusText(f)}</span>
              {(f.status === "exporting" || f.status === "cleaning") && (
                <div className="bar brun__rowbar">
                  <div className="bar__fill" style={{ width: `${f.progress}%` }} />
                </div>
              )}
            </div>
            <span className="brun__rowactions">
              {f.status === "done" && f.outputPath && (
                <button type="button" className="btn btn--sm btn--ghost" onClick={() => store.reveal(f.outputPath!)}>
                  <Icon name="folder" size={12} /> Show
                </button>
              )}
              {f.projectId && !running && (
                <button type="button" className="btn btn--sm btn--ghost" onClick={() => onOpenProject(f.projectId!)}>
                  <Icon name="pencil" size={12} /> Open project
                </button>
              )}
            </span>
          </div>
        ))}
      </div>
      {running && (
        <div className="note">
          <Icon name="info" size={13} />
          <span> Keep Morvela open while the batch runs. Each finished file is already saved and exported.</span>
        </div>
      )}
    </div>
  );
}
