// The "Text & timing" card at the top of the Captions tab: the line count and
// the preview switch, and when open the words per line, the caption switches,
// the caption delay and the reset, regenerate and edit-all buttons.
import type { Word } from "../../model/word";
import type { CaptionStyle, StylePatch } from "../../style/captionStyle";
import { languageName } from "../../settings/languages";
import { IconButton } from "../../controls/IconButton";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { FieldRow, Stepper, Toggle } from "../../controls/FormControls";
import { delayText, scriptLabel } from "./captionsList";
import { wordsPerCaptionOf } from "../editorState";

const TOGGLES: readonly { key: keyof CaptionStyle; label: string; hint: string; switchLabel: string; head?: string }[] =
  [
    {
      key: "rtl",
      label: "Right to left",
      hint: "Urdu, Arabic, Hebrew, Persian",
      switchLabel: "Lay captions out right to left",
    },
    {
      key: "close_gaps",
      label: "Close gaps",
      hint: "Holds a caption until the next, across pauses up to 2 s",
      switchLabel: "Hold each caption until the next one",
    },
    {
      key: "hide_punctuation",
      label: "Hide punctuation",
      hint: "Drops . , ! ? and quotes from the captions",
      switchLabel: "Leave punctuation out of the captions",
      head: "Clean up text",
    },
    {
      key: "hide_emojis",
      label: "Hide emojis",
      hint: "Shows the words without any emojis",
      switchLabel: "Leave emojis out of the captions",
    },
    {
      key: "mask_profanity",
      label: "Mask swear words",
      hint: "Shows f**k in the captions and subtitle files (English)",
      switchLabel: "Mask swear words in the captions",
    },
    {
      key: "add_emojis",
      label: "Add emojis",
      hint: "After keywords: money 💰, fire 🔥, love ❤️ (English)",
      switchLabel: "Add a matching emoji after keywords",
    },
  ];

export interface TimingCardProps {
  words: readonly Word[];
  style: CaptionStyle;
  language: string;
  scriptMode: string;
  captionsEnabled: boolean;
  selectedCaption: number | null;
  delay: number;
  delayScope: "all" | "selected";
  canReset: boolean;
  canRegenerate: boolean;
  isTranscribing: boolean;
  captionCount: number;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCaptionsEnabledChange: (on: boolean) => void;
  onStyleChange: (patch: StylePatch) => void;
  onDelayScopeChange: (scope: "all" | "selected") => void;
  onDelayPreview: (ms: number) => void;
  onDelayCommit: () => void;
  onReset: () => void;
  onRegenerate: () => void;
  onOpenCaptionEditor: () => void;
}

export function TimingCard(p: TimingCardProps) {
  const delayCommit = () => p.onDelayCommit();
  return (
    <div className="timing-card">
      <div className="timing-card__head">
        <div>
          <div className="timing-card__title">Text &amp; timing</div>
          <div className="timing-card__meta">
            {p.captionCount} lines · {languageName(p.language)} · {scriptLabel(p.scriptMode)}
          </div>
        </div>
        <Toggle
          checked={p.captionsEnabled}
          onChange={p.onCaptionsEnabledChange}
          label="Show captions in preview"
          size="sm"
        />
        <IconButton
          icon="expand"
          size={14}
          className="btn btn--sm btn--ghost"
          aria-label={p.open ? "Collapse caption settings" : "Expand caption settings"}
          aria-expanded={p.open}
          onClick={() => p.onOpenChange(!p.open)}
        />
      </div>
      {p.open && (
        <div className="timing-card__body">
          <div className="timing-card__sub">Layout</div>
          <FieldRow label="Words per line" inline>
            <Stepper
              value={wordsPerCaptionOf(p.style)}
              min={1}
              max={10}
              onChange={(v) => p.onStyleChange({ words_per_caption: v })}
            />
          </FieldRow>
          {TOGGLES.map((t) => (
            <div key={t.key}>
              {t.head && <div className="timing-card__sub">{t.head}</div>}
              <FieldRow label={t.label} hint={t.hint} inline>
                <Toggle
                  checked={Boolean(p.style[t.key])}
                  onChange={(on) => p.onStyleChange({ [t.key]: on })}
                  label={t.switchLabel}
                  size="sm"
                />
              </FieldRow>
            </div>
          ))}
          <div className="delay-box">
            <div className="delay-box__head">
              <span>Caption delay</span>
              <SegmentedControl
                value={p.delayScope}
                options={[
                  { value: "all", label: "All" },
                  {
                    value: "selected",
                    label: p.selectedCaption !== null ? "Selected (1)" : "Selected",
                    disabled: p.selectedCaption === null,
                  },
                ]}
                onChange={p.onDelayScopeChange}
              />
            </div>
            <div className="delay-box__row">
              <input
                type="range"
                aria-label="Caption delay"
                min={-1000}
                max={1000}
                step={10}
                value={p.delay}
                disabled={p.words.length === 0}
                onChange={(e) => p.onDelayPreview(Math.round(Number(e.target.value)))}
                onPointerUp={delayCommit}
                onKeyUp={delayCommit}
                onTouchEnd={delayCommit}
              />
              <span className="delay-box__value">{delayText(p.delay)}</span>
              <IconButton
                icon="reset"
                size={14}
                className="btn btn--sm btn--ghost"
                title="Reset the delay to 0 ms"
                disabled={p.delay === 0}
                onClick={() => {
                  p.onDelayPreview(0);
                  p.onDelayCommit();
                }}
              />
            </div>
          </div>
          <div className="timing-card__actions">
            <button type="button" className="btn btn--sm btn--outline" disabled={!p.canReset} onClick={p.onReset}>
              Reset to original
            </button>
            <button
              type="button"
              className="btn btn--sm btn--outline"
              disabled={!p.canRegenerate || p.isTranscribing}
              onClick={p.onRegenerate}
            >
              {p.isTranscribing ? "Regenerating…" : "Regenerate captions"}
            </button>
            <button
              type="button"
              className="btn btn--sm btn--outline"
              title="Rewrite every caption line in one window"
              disabled={p.captionCount === 0}
              onClick={p.onOpenCaptionEditor}
            >
              Edit all captions
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
