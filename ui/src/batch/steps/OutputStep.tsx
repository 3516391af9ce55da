// The output step: the format, resolution and place of each export, the
// names it will write, and the subtitle files beside it.
import { fileNameOf } from "../../lib/paths";
import { Icon } from "../../controls/Icon";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { exportFormats, exportResolutions, outputSize } from "../../export/formats";
import { SUBTITLE_FORMATS } from "../../subtitles/writers";
import { batchVideoInfo, type SubtitleValue } from "../batchSettings";
import { isUsable } from "../batchStore";
import { listedNames } from "../batchText";
import { batchOutputPath } from "../outputs";
import { StepCard, StepHeading, type StepProps } from "./StepParts";

export function OutputStep({ store, files, settings, onChooseFolder }: StepProps & { onChooseFolder: () => void }) {
  const set = store.updateSettings;
  const usable = files.filter(isUsable);
  const first = usable[0];
  const resolution = exportResolutions.find((r) => r.value === settings.quality) ?? exportResolutions[0];
  const size = first ? outputSize(batchVideoInfo(first.info!, settings), settings.quality) : null;
  const names = listedNames(usable.map((f) => batchOutputPath(f.path, settings)));
  const toggleSubtitle = (value: SubtitleValue) =>
    set({
      subtitles: settings.subtitles.includes(value)
        ? settings.subtitles.filter((v) => v !== value)
        : [...settings.subtitles, value],
    });
  return (
    <div className="bstep" data-step="output">
      <StepHeading
        title="Output"
        text="What each export is and where it goes. Every file is also saved as a project you can open and fine-tune."
      />
      <StepCard title="Format">
        <div className="boptions">
          {exportFormats.map((f) => (
            <button
              key={f.value}
              type="button"
              className={f.value === settings.format ? "boption boption--on" : "boption"}
              aria-pressed={f.value === settings.format}
              onClick={() => set({ format: f.value })}
            >
              <span className="boption__label">{f.label}</span>
              <span className="boption__note">{f.note}</span>
            </button>
          ))}
        </div>
      </StepCard>
      <StepCard title="Resolution" meta={first && size ? `${first.name}: ${size.width}×${size.height}` : undefined}>
        <SegmentedControl
          stretch
          value={settings.quality}
          options={exportResolutions.map((r) => ({ value: r.value, label: r.label }))}
          onChange={(quality) => set({ quality })}
        />
        <div className="note">
          <Icon name="info" size={13} />
          <span>{resolution.note}</span>
        </div>
      </StepCard>
      <StepCard title="Where">
        <SegmentedControl
          stretch
          value={settings.folder === null ? "beside" : "folder"}
          options={[
            { value: "beside", label: "Beside each file" },
            { value: "folder", label: "One folder" },
          ]}
          onChange={(v) => (v === "beside" ? set({ folder: null }) : onChooseFolder())}
        />
        {settings.folder !== null && (
          <div className="path-line bfolder">
            <Icon name="folder" size={14} />
            <span title={settings.folder}>{settings.folder}</span>
            <button type="button" className="link-btn" onClick={onChooseFolder}>
              Change
            </button>
          </div>
        )}
        {usable.length > 0 && (
          <div className="bnames">
            <span className="field__label">Files it will write</span>
            {names.names.map((p) => (
              <span className="bnames__name" key={p} title={p}>
                {fileNameOf(p)}
              </span>
            ))}
            {names.more && <span className="bnames__more">{names.more}</span>}
            <span className="note">A file that exists already is never replaced: a number is added.</span>
          </div>
        )}
      </StepCard>
      <StepCard title="Subtitle files" meta="Saved next to each export">
        <div className="boptions">
          {SUBTITLE_FORMATS.map((f) => {
            const on = settings.subtitles.includes(f.value);
            return (
              <button
                key={f.value}
                type="button"
                className={on ? "boption boption--on" : "boption"}
                aria-pressed={on}
                onClick={() => toggleSubtitle(f.value)}
              >
                <span className="boption__label">
                  {f.label} <span className="boption__ext">.{f.extension}</span>
                </span>
                <span className="boption__note">{f.note}</span>
              </button>
            );
          })}
        </div>
      </StepCard>
    </div>
  );
}
