// The export dialog: a progress ring with elapsed and remaining time while the
// export renders, the result with open and reveal when it is done, the message
// with a retry when it failed. It only shows and calls back.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { convertFileSrc } from "../../bridge";
import { Dialog } from "../../controls/Dialog";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import type { ExportJob } from "../editorState";
import { fileNameOf } from "../../lib/paths";
import { keyCap } from "../../shell/shortcuts";
import "./ExportDialog.css";

export interface ExportDialogProps {
  job: ExportJob;
  /** Whole percent, 0 to 100. */
  progress: number;
  onCancel: () => void;
  onRetry: () => void;
  onClose: () => void;
  onOpen: () => void;
  onReveal: () => void;
}

/** 1m 05s, 9s. */
export function formatElapsed(ms: number): string {
  const t = Math.max(0, Math.round(ms / 1000));
  const m = Math.floor(t / 60);
  const s = t % 60;
  return m > 0 ? `${m}m ${String(s).padStart(2, "0")}s` : `${s}s`;
}

/** "30s elapsed · about 30s left"; the estimate only between 3 % and 100 %. */
export function timeLine(elapsedMs: number, progress: number): string {
  const elapsed = `${formatElapsed(elapsedMs)} elapsed`;
  if (!(progress >= 3 && progress < 100)) return elapsed;
  return `${elapsed} · about ${formatElapsed((elapsedMs / progress) * (100 - progress))} left`;
}

const RADIUS = 52;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

function Ring({ progress }: { progress: number }) {
  const p = Math.min(100, Math.max(0, progress));
  return (
    <div className="export-ring">
      <svg width="132" height="132" viewBox="0 0 120 120" aria-hidden="true">
        <g transform="rotate(-90 60 60)">
          <circle className="export-ring__track" cx="60" cy="60" r={RADIUS} strokeWidth="8" fill="none" />
          <circle
            className="export-ring__bar"
            cx="60"
            cy="60"
            r={RADIUS}
            strokeWidth="8"
            fill="none"
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            strokeDashoffset={CIRCUMFERENCE * (1 - p / 100)}
          />
        </g>
      </svg>
      <div className="export-ring__label">
        <span className="export-ring__number">{p}</span>
        <span className="export-ring__unit">%</span>
      </div>
    </div>
  );
}

/** The output as it is now, never a cached copy of an earlier file under the same name. */
function freshUrl(path: string, finishedAt: number | undefined): string {
  return `${convertFileSrc(path)}?v=${finishedAt ?? 0}`;
}

function Preview({ job }: { job: ExportJob }) {
  switch (job.format) {
    case "mp4":
      return (
        <video
          className="export-preview__media"
          src={freshUrl(job.outputPath, job.finishedAt)}
          controls
          autoPlay
          playsInline
        />
      );
    case "webm":
      return (
        <div className="export-preview__checker">
          <video
            className="export-preview__media"
            src={freshUrl(job.outputPath, job.finishedAt)}
            controls
            autoPlay
            playsInline
          />
        </div>
      );
    case "png":
      return (
        <div className="export-preview__checker">
          <img
            className="export-preview__media"
            src={freshUrl(`${job.outputPath}/000001.png`, job.finishedAt)}
            alt="First frame of the PNG sequence"
          />
        </div>
      );
    default:
      return (
        <p className="export-preview__note">
          ProRes 4444 cannot play here. Put it on a track above your video in Premiere, Final Cut, DaVinci Resolve or
          After Effects.
        </p>
      );
  }
}

const OPEN_LABEL: Record<string, string> = { mp4: "Open video", png: "Open folder" };

export function ExportDialog({ job, progress, onCancel, onRetry, onClose, onOpen, onReveal }: ExportDialogProps) {
  const rendering = job.phase === "rendering";
  const [now, setNow] = useState(() => Date.now());
  const modal = useRef<HTMLDivElement>(null);
  const primary = useRef<HTMLButtonElement>(null);

  // The times stay current while it renders.
  useEffect(() => {
    if (!rendering) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, [rendering, job.startedAt]);

  // The keys go to the dialog: its primary button once it has one, else the dialog itself.
  useEffect(() => {
    (primary.current ?? modal.current)?.focus();
  }, [job.phase, job.startedAt]);

  let content: ReactNode;
  if (job.phase === "rendering") {
    content = (
      <>
        <Ring progress={progress} />
        <h2 className="export-modal__title" id="export-title">
          {job.format === "mp4" ? "Rendering your video" : "Rendering your captions"}
        </h2>
        <p className="export-modal__file" title={job.outputPath}>
          {fileNameOf(job.outputPath)}
        </p>
        <p className="export-modal__time">{timeLine(now - job.startedAt, progress)}</p>
        <div className="export-modal__actions">
          <button type="button" className="btn btn--soft" onClick={onCancel}>
            Cancel export
          </button>
        </div>
      </>
    );
  } else if (job.phase === "done") {
    content = (
      <>
        <svg className="export-modal__check" width="44" height="44" viewBox="0 0 24 24" aria-hidden="true">
          <path
            d="M5 12.5 l4.5 4.5 L19 7.5"
            fill="none"
            strokeWidth="2.4"
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </svg>
        <h2 className="export-modal__title" id="export-title">
          Export complete
        </h2>
        <p className="export-modal__time">
          Rendered in {formatElapsed((job.finishedAt ?? job.startedAt) - job.startedAt)}
        </p>
        <div className="export-preview">
          <Preview job={job} />
        </div>
        <p className="export-modal__path">{job.outputPath}</p>
        <div className="export-modal__actions">
          <button type="button" className="btn btn--soft" onClick={onReveal}>
            <Icon name="folder" size={15} />
            Show in folder
          </button>
          <button type="button" className="btn btn--accent" ref={primary} onClick={onOpen}>
            <Icon name="external" size={15} />
            {OPEN_LABEL[job.format] ?? "Open file"}
          </button>
        </div>
      </>
    );
  } else {
    content = (
      <>
        <span className="export-modal__alert">
          <Icon name="alert" size={26} />
        </span>
        <h2 className="export-modal__title" id="export-title">
          Export failed
        </h2>
        <pre className="export-modal__message">{job.message}</pre>
        <div className="export-modal__actions">
          <button type="button" className="btn btn--soft" onClick={onClose}>
            Close
          </button>
          <button type="button" className="btn btn--accent" ref={primary} onClick={onRetry}>
            Try again
          </button>
        </div>
      </>
    );
  }

  // Out of rendering, Escape, the backdrop and the close button close it; while it renders only "Cancel export" ends it.
  return (
    <Dialog
      backdropClassName="export-backdrop"
      className={`export-modal export-modal--${job.phase}`}
      labelledBy="export-title"
      onBackdrop={rendering ? undefined : onClose}
      onEscape={rendering ? undefined : onClose}
      home={primary}
      cardRef={modal}
    >
      {!rendering && (
        <IconButton
          icon="close"
          className="btn btn--ghost export-modal__close"
          title={`Close (${keyCap("escape")})`}
          onClick={onClose}
        />
      )}
      <div className="export-modal__phase" key={`${job.phase}-${job.startedAt}`}>
        {content}
      </div>
    </Dialog>
  );
}
