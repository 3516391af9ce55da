// The export sheet under the top bar's export button: a video tab with the
// resolution and format, and a subtitles tab with the subtitle files. It holds
// the keys while it shows; Escape or a click beside it closes it.
import type { ReactNode } from "react";
import { Icon } from "../../controls/Icon";
import { Popover } from "../../controls/Popover";
import { exportFormats, exportResolutions, outputSize, resolutionFor, resolutionLabel } from "../../export/formats";
import type { MediaInfo } from "../../model/media";
import { keyCap } from "../../shell/shortcuts";
import { SUBTITLE_FORMATS } from "../../subtitles/writers";

export type SheetTab = "video" | "subtitles";

/** What the sheet offers and runs: the video's choices and the go buttons (the top bar hands them on). */
export interface ExportChoices {
  canExport: boolean;
  encoder: string;
  videoInfo: MediaInfo | null;
  exportQuality: string;
  onExportQualityChange: (value: string) => void;
  exportFormat: string;
  onExportFormatChange: (value: string) => void;
  onExport: () => void;
  onExportSubtitles: (format: string) => void;
}

export interface ExportSheetProps extends ExportChoices {
  tab: SheetTab;
  onTabChange: (tab: SheetTab) => void;
  onClose: () => void;
}

/** One choice of the sheet: label, note (with tags), a tick when chosen. */
function ChoiceRow({
  value,
  chosen,
  label,
  note,
  onPick,
}: {
  value: string;
  chosen: boolean;
  label: string;
  note: ReactNode;
  onPick: () => void;
}) {
  return (
    <button
      type="button"
      className={chosen ? "sheet-row sheet-row--chosen" : "sheet-row"}
      aria-pressed={chosen}
      data-value={value}
      onClick={onPick}
    >
      <span className="sheet-row__text">
        <span className="sheet-row__label">{label}</span>
        <span className="sheet-row__note">{note}</span>
      </span>
      {chosen && <Icon name="check" size={14} className="sheet-row__tick" />}
    </button>
  );
}

/** The go button's text. */
export function exportButtonText(videoInfo: MediaInfo | null, quality: string, format: string): string {
  const preset = resolutionFor(quality);
  const resolution = preset.value === "source" && videoInfo ? resolutionLabel(videoInfo) : preset.label;
  const chosen = exportFormats.find((f) => f.value === format);
  return `Export ${resolution} · ${chosen ? chosen.label : "MP4"}`;
}

export function ExportSheet(props: ExportSheetProps) {
  const { tab, canExport, videoInfo, exportQuality, exportFormat } = props;
  const shown = tab === "video" && !canExport ? "subtitles" : tab;
  const run = (action: () => void) => () => {
    props.onClose();
    action();
  };
  return (
    <Popover
      className="export-sheet"
      catcherClassName="click-catcher"
      role="dialog"
      label="Export"
      onClose={props.onClose}
    >
      <div className="export-sheet__tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={shown === "video"}
          className={shown === "video" ? "export-sheet__tab export-sheet__tab--active" : "export-sheet__tab"}
          disabled={!canExport}
          title={canExport ? undefined : "Needs a video or audio file and captions"}
          onClick={() => props.onTabChange("video")}
        >
          Video
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={shown === "subtitles"}
          className={shown === "subtitles" ? "export-sheet__tab export-sheet__tab--active" : "export-sheet__tab"}
          onClick={() => props.onTabChange("subtitles")}
        >
          Subtitles
        </button>
      </div>
      {shown === "video" ? (
        <div className="export-sheet__body">
          <div className="export-sheet__heading">Resolution</div>
          {exportResolutions.map((r) => {
            const size = videoInfo ? outputSize(videoInfo, r.value) : null;
            const label = r.value === "source" && videoInfo ? `Source · ${resolutionLabel(videoInfo)}` : r.label;
            const chosen = r.value === resolutionFor(exportQuality).value;
            return (
              <ChoiceRow
                key={r.value}
                value={r.value}
                chosen={chosen}
                label={label}
                note={
                  <>
                    {size ? `${size.width} × ${size.height}` : r.note}
                    {size?.isUpscale && <span className="tag sheet-row__tag">upscaled</span>}
                    {size?.isClamped && <span className="tag sheet-row__tag">capped</span>}
                  </>
                }
                onPick={() => props.onExportQualityChange(r.value)}
              />
            );
          })}
          <div className="export-sheet__heading">Format</div>
          {exportFormats.map((f) => (
            <ChoiceRow
              key={f.value}
              value={f.value}
              chosen={f.value === exportFormat}
              label={f.label}
              note={f.note}
              onPick={() => props.onExportFormatChange(f.value)}
            />
          ))}
          <button
            type="button"
            className="btn btn--accent btn--full export-sheet__go"
            disabled={!canExport}
            onClick={run(props.onExport)}
          >
            {exportButtonText(videoInfo, exportQuality, exportFormat)}
          </button>
          <p className="export-sheet__foot">
            {keyCap("export")} exports straight away with these settings. Encoder: {props.encoder}.
          </p>
        </div>
      ) : (
        <div className="export-sheet__body">
          <div className="export-sheet__heading">Save subtitles as</div>
          {SUBTITLE_FORMATS.map((f) => (
            <button
              type="button"
              key={f.value}
              className="sheet-row"
              data-value={f.value}
              onClick={run(() => props.onExportSubtitles(f.value))}
            >
              <Icon name="download" size={14} />
              <span className="sheet-row__text">
                <span className="sheet-row__label">
                  {f.label} <span className="sheet-row__ext">.{f.extension}</span>
                </span>
                <span className="sheet-row__note">{f.note}</span>
              </span>
            </button>
          ))}
          <p className="export-sheet__foot">
            Lines, clean-ups and cuts follow the captions. {keyCap("subs-srt")} saves SRT.
          </p>
        </div>
      )}
    </Popover>
  );
}
