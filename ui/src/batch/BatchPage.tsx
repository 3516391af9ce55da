// Batch mode's screen: a header, the rail of seven steps, the current step
// and a footer to move between them; on the review step, once a run has
// started, the run itself. The page stays mounted while the user is
// elsewhere, so a run goes on.
import { useEffect, useState } from "react";
import { showOpenDialog, useFileDrop } from "../bridge";
import { Icon } from "../controls/Icon";
import { useCaptionFonts } from "../fonts/captionFonts";
import { plural } from "../lib/plural";
import { shallowEqual } from "../lib/store";
import { useStore } from "../lib/useStore";
import { useConfirm } from "../shell/ConfirmProvider";
import { closeGuards } from "../shell/windowClose";
import { isRunnable, isUsable, type BatchState, type BatchStore } from "./batchStore";
import { batchSteps, runnableLength } from "./batchText";
import { RunView } from "./RunView";
import {
  CaptionsStep,
  FilesStep,
  OutputStep,
  PreviewStep,
  ReviewStep,
  SoundFrameStep,
  TranscriptionStep,
} from "./steps";
import { useBatchStore } from "./useBatchStore";
import "./BatchPage.css";
import { durationClock } from "../lib/clock";

export interface BatchPageProps {
  onExit: () => void;
  onOpenProject: (id: string) => void;
  onOpenSettings: () => void;
  onRunningChange: (running: boolean) => void;
  /** Whether the page is the one shown: files dropped while it is hidden are not its own. */
  active?: boolean;
  /** A store made elsewhere (tests); the page makes its own otherwise. */
  store?: BatchStore;
}

const selectPage = (s: BatchState) => ({
  step: s.step,
  files: s.files,
  settings: s.settings,
  running: s.running,
  startedAt: s.startedAt,
  finishedAt: s.finishedAt,
  runIds: s.runIds,
  stopped: s.stopped,
  currentId: s.currentId,
  preview: s.preview,
});

export function BatchPage(props: BatchPageProps) {
  const store = useBatchStore(props.store);
  const s = useStore(store, selectPage, shallowEqual);
  const confirm = useConfirm();
  const engine = store.engine();
  const { onRunningChange } = props;
  const active = props.active ?? true;

  useEffect(() => onRunningChange(s.running), [s.running, onRunningChange]);
  // Closing the window stops a running batch first, after asking.
  useEffect(() => closeGuards.add({ running: () => store.state.running, stop: store.stopForClose }), [store]);
  // The template cards draw in the caption faces, which no editor may have loaded since the start.
  useCaptionFonts();

  // The clock of the run view: a tick a second while a run runs.
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!s.running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [s.running]);

  const dragging = useFileDrop(active && s.step === "files" && !s.running, store.addBatchFiles);

  const usable = s.files.filter(isUsable);
  const runnable = s.files.filter(isRunnable);
  const index = batchSteps.findIndex((x) => x.id === s.step);
  const showRun = s.step === "review" && s.startedAt !== null;

  const back = async () => {
    if (store.state.running) {
      const ok = await confirm({
        title: "Cancel the batch?",
        message: "The file being worked on stops and its partial export is removed. Finished files stay.",
        confirmLabel: "Cancel batch",
        cancelLabel: "Keep running",
        variant: "danger",
      });
      if (!ok) return;
      store.cancelBatch();
    }
    props.onExit();
  };

  const chooseFolder = async () => {
    try {
      const picked = await showOpenDialog({ directory: true, multiple: false, title: "Folder for the exports" });
      const folder = Array.isArray(picked) ? picked[0] : picked;
      if (folder) store.updateSettings({ folder });
    } catch {
      // A dialog that fails leaves the choice as it was.
    }
  };

  const stepProps = { store, files: s.files, settings: s.settings };
  let body;
  switch (s.step) {
    case "files":
      body = <FilesStep {...stepProps} dragging={dragging} />;
      break;
    case "transcribe":
      body = <TranscriptionStep {...stepProps} engine={engine} onOpenSettings={props.onOpenSettings} />;
      break;
    case "captions":
      body = <CaptionsStep {...stepProps} />;
      break;
    case "audio":
      body = <SoundFrameStep {...stepProps} />;
      break;
    case "output":
      body = <OutputStep {...stepProps} onChooseFolder={() => void chooseFolder()} />;
      break;
    case "preview":
      body = <PreviewStep {...stepProps} engine={engine} preview={s.preview} active={active} />;
      break;
    default:
      body = showRun ? (
        <RunView
          store={store}
          files={s.files.filter((f) => s.runIds.includes(f.id))}
          running={s.running}
          stopped={s.stopped}
          startedAt={s.startedAt!}
          finishedAt={s.finishedAt}
          currentId={s.currentId}
          now={now}
          onOpenProject={props.onOpenProject}
        />
      ) : (
        <ReviewStep {...stepProps} engine={engine} />
      );
  }

  const next = batchSteps[index + 1];
  return (
    <div className="batch" data-running={s.running || undefined}>
      <header className="batch__head">
        <button type="button" className="btn btn--ghost batch__back" onClick={() => void back()}>
          <Icon name="back" size={14} /> Projects
        </button>
        <div className="batch__titles">
          <h1 className="batch__title">Batch</h1>
          <span className="batch__subtitle">
            {usable.length > 0
              ? `${plural(usable.length, "file")} · ${durationClock(runnableLength(s.files))} of media`
              : "Caption and export many files with one set of settings"}
          </span>
        </div>
        {s.running && (
          <button type="button" className="btn btn--danger batch__cancel" onClick={store.cancelBatch}>
            Cancel batch
          </button>
        )}
      </header>
      <div className="batch__body">
        <nav className="batch__rail" aria-label="Batch steps">
          {batchSteps.map((step, i) => {
            const current = i === index;
            const enabled = !s.running && (i <= index || usable.length > 0);
            return (
              <button
                key={step.id}
                type="button"
                className={current ? "brail__step brail__step--current" : "brail__step"}
                aria-current={current ? "step" : undefined}
                data-step={step.id}
                disabled={!enabled}
                onClick={() => store.setStep(step.id)}
              >
                <span className="brail__num">
                  {i < index ? <Icon name="check" size={12} strokeWidth={2.4} /> : i + 1}
                </span>
                <span className="brail__text">
                  <span className="brail__label">{step.label}</span>
                  <span className="brail__hint">{step.hint}</span>
                </span>
              </button>
            );
          })}
        </nav>
        <main className={s.step === "preview" ? "batch__main batch__main--wide" : "batch__main"}>{body}</main>
      </div>
      {!showRun && (
        <footer className="batch__foot">
          <span className="batch__count">
            Step {index + 1} of {batchSteps.length}
            {s.step !== "files" && usable.length > 0 && ` · ${plural(usable.length, "file")}`}
          </span>
          <span className="batch__moves">
            {index > 0 && (
              <button
                type="button"
                className="btn btn--outline"
                disabled={s.running}
                onClick={() => store.setStep(batchSteps[index - 1].id)}
              >
                <Icon name="back" size={13} /> Back
              </button>
            )}
            {next ? (
              <button
                type="button"
                className="btn btn--accent"
                disabled={s.running || (s.step === "files" && usable.length === 0)}
                onClick={() => store.setStep(next.id)}
              >
                Next: {next.label}
              </button>
            ) : (
              !s.running && (
                <button
                  type="button"
                  className="btn btn--accent batch__start"
                  disabled={runnable.length === 0 || s.preview.running}
                  onClick={store.start}
                >
                  Start batch · {plural(runnable.length, "file")}
                </button>
              )
            )}
          </span>
        </footer>
      )}
    </div>
  );
}
