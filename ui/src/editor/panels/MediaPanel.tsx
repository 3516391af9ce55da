// The Media tab, and the body of the start card while a project has no media:
// the file, its frame, and the project's transcription choices.
import { useEffect, useState } from "react";
import { ColorPicker } from "../../controls/ColorPicker";
import { Checkbox, FieldRow, SliderRow } from "../../controls/FormControls";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { Spinner } from "../../controls/Spinner";
import {
  AUDIO_FRAMES,
  MEDIA_TYPE_LABELS,
  REFRAME_ASPECTS,
  isReframed,
  type MediaInfo,
  type ReframeChoice,
} from "../../model/media";
import { aspectLabel } from "../../model/projects";
import { languageOptions } from "../../settings/languages";
import { keyMissing, keyNeededText, modelLabel, sourceLabel } from "../../settings/settings";
import { elapsedText, mediaMetaLine } from "./mediaText";
import "./MediaPanel.css";
import { fileNameOf, folderOf } from "../../lib/paths";

export interface MediaPanelProps {
  variant?: "panel" | "start";
  videoInfo: MediaInfo | null;
  stagedMedia?: string | null;
  fileOver: boolean;
  isLoadingVideo: boolean;
  isTranscribing: boolean;
  transcribeCleaning: number | null;
  hasWords: boolean;
  language: string;
  translateToEnglish: boolean;
  keepFillers: boolean;
  cleanTranscribe: boolean;
  /** From the settings: the engine, its model, its key and the automatic start. */
  source: string;
  activeModel: string;
  transcribeKey: string;
  autoTranscribe: boolean;
  onAutoTranscribeChange: (on: boolean) => void;
  /** Opens the file dialog (the panel's drop zone, Change, Replace). */
  onChooseFile: () => void;
  onReframe: (choice: ReframeChoice | null) => void;
  onAudioFrameChange: (patch: Partial<Pick<MediaInfo, "width" | "height" | "background">>) => void;
  onLanguageChange: (code: string) => void;
  onTranslateToEnglishChange: (on: boolean) => void;
  onKeepFillersChange: (on: boolean) => void;
  onCleanTranscribeChange: (on: boolean) => void;
  onTranscribe: () => void;
  onOpenSettings: () => void;
  onClearStaged?: () => void;
  onCreate?: () => void;
}

/** Whole seconds since the transcription started; 0 while none runs. */
function useElapsed(running: boolean): number {
  const [elapsed, setElapsed] = useState(0);
  useEffect(() => {
    if (!running) {
      setElapsed(0);
      return;
    }
    const started = Date.now();
    const timer = setInterval(() => setElapsed(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return elapsed;
}

function Check({
  label,
  title,
  checked,
  onChange,
  note,
}: {
  label: string;
  title?: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  note?: string;
}) {
  return (
    <div className="media-check">
      <Checkbox className="media-check__row" title={title} label={label} checked={checked} onChange={onChange} />
      {checked && note && <p className="note media-check__note">{note}</p>}
    </div>
  );
}

function FileCard(props: MediaPanelProps & { videoInfo: MediaInfo }) {
  const info = props.videoInfo;
  const reframed = isReframed(info);
  const aspect = info.reframe?.aspect ?? "Original";
  const pan = info.reframe?.pan ?? 0.5;
  const narrower = reframed && info.crop ? info.crop.w < (info.source_width ?? info.crop.w) : false;
  const audioFrame = AUDIO_FRAMES.find((f) => f.width === info.width && f.height === info.height);
  return (
    <div className={props.fileOver ? "file-card file-card--over" : "file-card"}>
      <div className="file-card__title" title={info.path}>
        {info.filename}
      </div>
      <div className="file-card__meta">{mediaMetaLine(info)}</div>
      <div className="file-card__figures">
        <div className="figure">
          <span className="figure__value">{(info.duration ?? 0).toFixed(1)}s</span>
          <span className="figure__label">Duration</span>
        </div>
        <div className="figure">
          <span className="figure__value">{(info.file_size_mb ?? 0).toFixed(1)}</span>
          <span className="figure__label">MB</span>
        </div>
        <div className="figure">
          <span className="figure__value">{aspectLabel(info.width, info.height)}</span>
          <span className="figure__label">Aspect</span>
        </div>
      </div>
      {!info.audio_only && (
        <FieldRow
          label="Frame"
          hint={
            reframed ? `Cropped from ${info.source_width}×${info.source_height}` : "Crop the video to another shape"
          }
        >
          <SegmentedControl
            stretch
            value={reframed ? aspect : "Original"}
            options={[
              { value: "Original", label: "Original" },
              ...REFRAME_ASPECTS.map((a) => ({ value: a.label, label: a.label })),
            ]}
            onChange={(v) => props.onReframe(v === "Original" ? null : { aspect: v, pan: info.reframe?.pan ?? 0.5 })}
          />
        </FieldRow>
      )}
      {!info.audio_only && reframed && (
        <FieldRow
          label="Position"
          hint={
            narrower
              ? "Left to right, or drag the picture in the preview"
              : "Top to bottom, or drag the picture in the preview"
          }
        >
          <SliderRow
            value={Math.round(pan * 100)}
            min={0}
            max={100}
            display={`${Math.round(pan * 100)}%`}
            onChange={(v) => props.onReframe({ aspect, pan: v / 100 })}
          />
        </FieldRow>
      )}
      {info.audio_only && (
        <>
          <FieldRow label="Frame" hint="Captions are drawn on a plain frame of this shape">
            <SegmentedControl
              stretch
              value={audioFrame?.label ?? ""}
              options={AUDIO_FRAMES.map((f) => ({ value: f.label, label: f.label }))}
              onChange={(v) => {
                const f = AUDIO_FRAMES.find((p) => p.label === v);
                if (f) props.onAudioFrameChange({ width: f.width, height: f.height });
              }}
            />
          </FieldRow>
          <ColorPicker
            id="audioBackground"
            label="Background"
            value={info.background ?? "#000000"}
            onChange={(background) => props.onAudioFrameChange({ background })}
          />
        </>
      )}
      <button type="button" className="btn btn--outline btn--full" onClick={props.onChooseFile}>
        {info.audio_only ? "Replace audio" : "Replace video"}
      </button>
      <p className="note">Or drop a video or audio file anywhere on the editor.</p>
    </div>
  );
}

function StagedRow({
  path,
  fileOver,
  onChange,
  onClear,
}: {
  path: string;
  fileOver: boolean;
  onChange: () => void;
  onClear?: () => void;
}) {
  const folder = folderOf(path);
  return (
    <div className={fileOver ? "staged staged--over" : "staged"}>
      <Icon name="film" size={20} className="staged__icon" />
      <div className="staged__text">
        <span className="staged__name" title={path}>
          {fileNameOf(path)}
        </span>
        <span className="staged__folder">{folder ? <bdi>{folder}</bdi> : "Ready to add"}</span>
      </div>
      <button type="button" className="btn btn--soft btn--sm" onClick={onChange}>
        Change
      </button>
      <IconButton
        icon="close"
        size={14}
        className="icon-btn icon-btn--sm"
        title="Remove this file"
        aria-label="Remove this file"
        onClick={onClear}
      />
    </div>
  );
}

function DropZone({ fileOver, loading, onClick }: { fileOver: boolean; loading: boolean; onClick: () => void }) {
  const classes = ["dropzone"];
  if (fileOver) classes.push("dropzone--over");
  if (loading) classes.push("dropzone--loading");
  return (
    <button type="button" className={classes.join(" ")} onClick={onClick} aria-busy={loading}>
      {loading ? (
        <>
          <Spinner />
          <span className="dropzone__title">Reading video…</span>
        </>
      ) : (
        <>
          <Icon name="media" size={26} className="dropzone__icon" />
          <span className="dropzone__title">Drop a video or audio file here</span>
          <span className="dropzone__hint">or click to browse</span>
          <span className="dropzone__tags">
            {MEDIA_TYPE_LABELS.map((t) => (
              <span className="tag" key={t}>
                {t}
              </span>
            ))}
          </span>
        </>
      )}
    </button>
  );
}

export function MediaPanel(props: MediaPanelProps) {
  const variant = props.variant ?? "panel";
  const { videoInfo, stagedMedia, isTranscribing, transcribeCleaning, source } = props;
  const elapsed = useElapsed(isTranscribing);
  const missing = keyMissing(source, props.transcribeKey);
  const canTranscribe = videoInfo !== null && !missing;
  const engine = sourceLabel(source);

  let fileArea;
  if (variant === "start" && stagedMedia) {
    fileArea = (
      <StagedRow
        path={stagedMedia}
        fileOver={props.fileOver}
        onChange={props.onChooseFile}
        onClear={props.onClearStaged}
      />
    );
  } else if (videoInfo) {
    fileArea = <FileCard {...props} videoInfo={videoInfo} />;
  } else {
    fileArea = <DropZone fileOver={props.fileOver} loading={props.isLoadingVideo} onClick={props.onChooseFile} />;
  }

  let transcribeLabel;
  if (isTranscribing && transcribeCleaning !== null) {
    transcribeLabel = (
      <>
        <Spinner size="xs" /> Cleaning the sound… {Math.round(transcribeCleaning)}%
      </>
    );
  } else if (isTranscribing) {
    transcribeLabel = (
      <>
        <Spinner size="xs" /> Transcribing… {elapsedText(elapsed)}
      </>
    );
  } else {
    transcribeLabel = props.hasWords ? "Transcribe again" : "Transcribe";
  }

  return (
    <div className={`media-panel media-panel--${variant}`} data-variant={variant}>
      {variant === "start" ? (
        <div className="media-panel__intro">
          <h1 className="media-panel__title">Add a video to get started</h1>
          <p className="media-panel__text">
            Drop a video or audio file, pick the spoken language, and Morvela writes the captions.
          </p>
        </div>
      ) : null}
      {fileArea}

      <section className="card transcribe-card">
        <div className="card__head">
          <span className="card__title">Transcription</span>
          <span className="card__meta">Speech to timed words</span>
        </div>
        <button
          type="button"
          className="engine-row"
          title="Change the engine in Settings"
          onClick={props.onOpenSettings}
        >
          <span className="engine-row__text">
            <span className="engine-row__name">{engine}</span>
            <span className="engine-row__model">{modelLabel(source, props.activeModel)}</span>
          </span>
          <span className="engine-row__change">Change</span>
        </button>
        {missing && (
          <p className="note note--warning key-warning">
            <Icon name="key" size={13} />
            <span>
              {keyNeededText(source)}{" "}
              <button type="button" className="link" onClick={props.onOpenSettings}>
                Add it in Settings
              </button>
            </span>
          </p>
        )}
        <FieldRow label="Spoken language" hint="Saved with this project">
          <select
            className="input"
            aria-label="Spoken language"
            value={props.language}
            onChange={(e) => props.onLanguageChange(e.currentTarget.value)}
          >
            {languageOptions.map((l) => (
              <option key={l.value} value={l.value}>
                {l.label}
              </option>
            ))}
          </select>
        </FieldRow>
        {source === "whisper" && (
          <Check
            label="Translate straight to English"
            checked={props.translateToEnglish}
            onChange={props.onTranslateToEnglishChange}
          />
        )}
        <Check
          label="Keep filler words (um, uh)"
          title="Whisper usually tidies hesitations away. Turn this on when you plan to cut filler words in the Audio tab."
          checked={props.keepFillers}
          onChange={props.onKeepFillersChange}
          note="For cutting them in the Audio tab. The cloud engines follow this most reliably."
        />
        {videoInfo?.has_audio !== false && (
          <Check
            label="Clean before transcribing"
            title="Removes background noise before the speech is recognised, which helps on noisy recordings. Uses the Audio tab's polish too."
            checked={props.cleanTranscribe}
            onChange={props.onCleanTranscribeChange}
            note="For noisy recordings. Removing the noise takes about 5 s per minute the first time."
          />
        )}
        {variant === "start" && (
          <Check
            label="Transcribe right after creating"
            title="Transcription starts the moment the project is created"
            checked={props.autoTranscribe}
            onChange={props.onAutoTranscribeChange}
          />
        )}
        {variant === "panel" && (
          <button
            type="button"
            className="btn btn--accent btn--lg btn--full transcribe-card__go"
            disabled={!canTranscribe || isTranscribing}
            onClick={props.onTranscribe}
          >
            {transcribeLabel}
          </button>
        )}
        {variant === "panel" && !videoInfo && <p className="note">Load a video or audio file first.</p>}
      </section>

      {variant === "start" && (
        <div className="media-panel__create">
          <button
            type="button"
            className="btn btn--accent btn--lg btn--full"
            disabled={!stagedMedia || props.isLoadingVideo}
            onClick={props.onCreate}
          >
            {props.autoTranscribe ? "Create project and transcribe" : "Create project"}
          </button>
          {!stagedMedia && <p className="note media-panel__hint">Choose a file above to continue.</p>}
          {stagedMedia && missing && props.autoTranscribe && (
            <p className="note media-panel__hint">The project is created; add the API key in Settings to transcribe.</p>
          )}
        </div>
      )}
    </div>
  );
}
