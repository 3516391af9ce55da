// The first step: the files of the batch, added by the picker or a drop, each
// with what was read of it, and a warning for those that will be skipped.
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { plural } from "../../lib/plural";
import { MEDIA_TYPE_LABELS } from "../../model/media";
import { isUsable, type BatchFile } from "../batchStore";
import { formatMegabytes } from "../batchText";
import { durationClock } from "../../lib/clock";
import { StepHeading, type StepProps } from "./StepParts";

export function FilesStep({ store, files, dragging }: StepProps & { dragging: boolean }) {
  const silent = files.filter((f) => isUsable(f) && f.info!.has_audio === false).length;
  const unreadable = files.filter((f) => f.status === "unreadable").length;
  return (
    <div className="bstep" data-step="files">
      <StepHeading
        title="Choose the files"
        text="Each file becomes its own project and its own export. Videos and audio files can be mixed."
      />
      <button type="button" className={dragging ? "bdrop bdrop--over" : "bdrop"} onClick={() => void store.browse()}>
        <span className="bdrop__icon">
          <Icon name="plus" size={20} />
        </span>
        <span className="bdrop__title">{dragging ? "Drop to add" : "Add files"}</span>
        <span className="bdrop__hint">Click to choose, or drag files here · {MEDIA_TYPE_LABELS.join(", ")}</span>
      </button>
      {files.length > 0 && (
        <div className="bfiles">
          <div className="bfiles__head">
            <span>{plural(files.length, "file")}</span>
            <button type="button" className="link-btn" onClick={store.removeAll}>
              Remove all
            </button>
          </div>
          {files.map((f) => (
            <div className="bfile" key={f.id} data-file={f.name}>
              <Icon name={f.info?.audio_only ? "music" : "film"} size={16} />
              <div className="bfile__text">
                <span className="bfile__name" title={f.path}>
                  {f.name}
                </span>
                <span className={f.status === "unreadable" ? "bfile__line bfile__line--bad" : "bfile__line"}>
                  {fileLine(f)}
                </span>
              </div>
              <IconButton
                icon="close"
                size={13}
                className="icon-btn icon-btn--sm"
                title="Remove"
                aria-label={`Remove ${f.name}`}
                onClick={() => store.removeFile(f.id)}
              />
            </div>
          ))}
        </div>
      )}
      {(silent > 0 || unreadable > 0) && (
        <div className="bwarn" role="note">
          <Icon name="alert" size={14} />
          <span>
            {silent > 0 && `${silent} without sound will be skipped. `}
            {unreadable > 0 && `${unreadable} could not be read.`}
          </span>
        </div>
      )}
    </div>
  );
}

function fileLine(f: BatchFile): string {
  if (f.status === "reading") return "Reading…";
  if (f.status === "unreadable" || !f.info) return f.error ?? "Cannot be read";
  const i = f.info;
  const shape = i.audio_only ? "Audio" : `${i.width}×${i.height}`;
  return `${durationClock(i.duration)} · ${shape} · ${formatMegabytes(i.file_size_mb)}${i.has_audio === false ? " · No sound: it will be skipped" : ""}`;
}
