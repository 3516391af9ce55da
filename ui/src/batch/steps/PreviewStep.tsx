// The preview step: one file transcribed and styled with the batch's settings,
// played with its captions, with the templates beside it to try.
import { useMemo, useState } from "react";
import { Icon } from "../../controls/Icon";
import { Spinner } from "../../controls/Spinner";
import { TemplateCard } from "../../gallery/TemplateCard";
import { favouritesFirst } from "../../gallery/savedTemplates";
import { useFavourites } from "../../gallery/useFavourites";
import { totalLength } from "../../model/cuts";
import type { CaptionStyle } from "../../style/captionStyle";
import { BatchPlayer } from "../BatchPlayer";
import { keyMissing } from "../../settings/settings";
import { batchStyle, batchVideoInfo, transcriptKey, type BatchEngine } from "../batchSettings";
import { STAGE_LABELS, isRunnable, type PreviewState } from "../batchStore";
import { batchBleeps } from "../outputs";
import { StepHeading, type StepProps } from "./StepParts";

export function PreviewStep({
  store,
  files,
  settings,
  engine,
  preview,
  active,
}: StepProps & { engine: BatchEngine; preview: PreviewState; active: boolean }) {
  const runnable = files.filter(isRunnable);
  const [picked, setPicked] = useState<string | null>(null);
  const [favourites, toggleFavourite] = useFavourites();
  const [showCaptions, setShowCaptions] = useState(true);
  const fallback = (runnable.find((f) => f.transcript) ?? runnable[0])?.id ?? null;
  const chosenId = picked !== null && runnable.some((f) => f.id === picked) ? picked : fallback;
  const file = runnable.find((f) => f.id === chosenId);
  const style = useMemo(() => batchStyle(settings, store.templates), [settings, store.templates]);
  const sideTemplates = useMemo(() => {
    const chosen = store.templates.find((t) => t.name === settings.template);
    const rest = favouritesFirst(
      store.templates.filter((t) => t !== chosen),
      favourites,
    ).slice(0, 23);
    return chosen ? [chosen, ...rest] : rest;
  }, [store.templates, settings.template, favourites]);

  if (!file) {
    return (
      <div className="bstep" data-step="preview">
        <StepHeading title="Preview" text="Proof one file before running the batch." />
        <div className="note">
          <Icon name="info" size={13} />
          <span> Add a file with sound first.</span>
        </div>
      </div>
    );
  }
  const info = batchVideoInfo(file.info!, settings);
  const missing = keyMissing(engine.source, engine.apiKey);
  const running = preview.running;
  const runningHere = running && preview.fileId === file.id;
  const transcript = file.transcript;
  const stale = transcript !== null && transcript.key !== transcriptKey(settings, engine) && !running;
  const bleeps = transcript ? batchBleeps(transcript.words, info, settings) : [];
  const stageText = preview.stage ? `${STAGE_LABELS[preview.stage]}…` : "Starting…";
  const facts = transcript
    ? [
        `${transcript.words.length} words`,
        transcript.cuts.length > 0 &&
          ` · ${transcript.cuts.length} cuts, −${totalLength(transcript.cuts).toFixed(1)} s`,
        transcript.audioFile && " · cleaned sound",
        bleeps.length > 0 && ` · ${bleeps.length} bleeped`,
        " · reused when the batch runs",
      ]
        .filter(Boolean)
        .join("")
    : "";
  return (
    <div className="bstep bstep--wide" data-step="preview">
      <StepHeading
        title="Preview one file"
        text="Transcribed and styled with these settings, exactly as the batch will export it. Change the template here and see it straight away."
      />
      <div className="bpreview">
        <div className="bpreview__main">
          <div className="bpreview__bar">
            <select
              className="input"
              aria-label="File to preview"
              value={file.id}
              disabled={running}
              onChange={(e) => setPicked(e.currentTarget.value)}
            >
              {runnable.map((f) => (
                <option key={f.id} value={f.id}>
                  {f.name}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="btn btn--accent"
              disabled={running || missing}
              onClick={() => void store.runPreview(file.id)}
            >
              {runningHere ? (
                <>
                  <Spinner size="xs" /> {stageText}
                </>
              ) : transcript ? (
                "Run again"
              ) : (
                "Run preview"
              )}
            </button>
          </div>
          {missing && <div className="bwarn"> The transcription engine needs an API key (Settings).</div>}
          {preview.error && preview.fileId === file.id && !running && (
            <div className="bwarn bwarn--bad">{preview.error}</div>
          )}
          {stale && (
            <div className="bwarn">
              <Icon name="alert" size={14} />
              <span>
                {" "}
                Transcription, sound or cut settings changed since this preview. Run it again to see them; the batch
                will redo this file.
              </span>
            </div>
          )}
          <div className="bpreview__player">
            {transcript ? (
              <BatchPlayer
                videoInfo={info}
                words={transcript.words}
                style={style as CaptionStyle}
                showCaptions={showCaptions}
                onShowCaptionsChange={setShowCaptions}
                cuts={transcript.cuts}
                enhancedAudio={transcript.audioFile}
                bleeps={bleeps}
                active={active}
                preview={store.preview}
              />
            ) : (
              <div className="empty bpreview__empty">
                <span className="empty__icon">
                  <Icon name="film" size={18} />
                </span>
                <span className="empty__text">
                  {runningHere ? stageText : "Run the preview to transcribe this file and play it with its captions."}
                </span>
              </div>
            )}
          </div>
          {transcript && <div className="bpreview__facts">{facts}</div>}
        </div>
        <aside className="bpreview__side">
          <span className="bcard__title">Template</span>
          <div className="bpreview__templates">
            {sideTemplates.map((t) => (
              <TemplateCard
                key={t.name}
                template={t}
                applied={t.name === settings.template}
                favourite={favourites.includes(t.name)}
                onApply={(x) => store.updateSettings({ template: x.name })}
                onToggleFavourite={toggleFavourite}
              />
            ))}
          </div>
          <span className="note"> Favourites come first. Every template is in the Captions step.</span>
        </aside>
      </div>
    </div>
  );
}
