// The Translate tab: the script the captions show (as transcribed, romanised,
// translated, translated and romanised) and a translation into a chosen
// language. The runs are the editor's; this view shows and calls back.
import { useState } from "react";
import { FieldRow } from "../../controls/FormControls";
import { Icon } from "../../controls/Icon";
import { Spinner } from "../../controls/Spinner";
import type { ScriptMode } from "../../model/captions";
import type { Progress } from "../editorState";
import { progressSuffix, scriptOptions, targetChoice } from "./scriptText";
import "./ScriptPanel.css";

export interface ScriptPanelProps {
  /** Whether there are transcribed words to translate or convert. */
  hasWords: boolean;
  language: string;
  scriptMode: string;
  translationTargetLang: string;
  isTransliterating: boolean;
  transliterateProgress: Progress | null;
  isTranslating: boolean;
  translateProgress: Progress | null;
  onOpenMedia: () => void;
  onScriptModeChange: (mode: ScriptMode) => void;
  onTranslate: (target: string) => void;
}

export function ScriptPanel(props: ScriptPanelProps) {
  const [chosen, setChosen] = useState("en");
  const busy = props.isTranslating || props.isTransliterating;

  if (!props.hasWords) {
    return (
      <div className="script-panel">
        <div className="empty">
          <span className="empty__icon">
            <Icon name="translate" size={20} />
          </span>
          <span className="empty__title">Nothing to translate yet</span>
          <span className="empty__text">
            Transcribe your video first, then come back to switch scripts or translate the captions into another
            language.
          </span>
          <button type="button" className="btn btn--sm btn--soft" onClick={props.onOpenMedia}>
            Go to Media to transcribe
          </button>
        </div>
      </div>
    );
  }

  const options = scriptOptions(props.language, props.translationTargetLang);
  const { targets, shown } = targetChoice(props.language, chosen);

  return (
    <div className="script-panel">
      <section className="card">
        <div className="card__head">
          <span className="card__title">Caption script</span>
          <span className="card__meta">What the preview and export use</span>
        </div>
        <div className="script-options" role="group" aria-label="Caption script">
          {options.map((o) => {
            const on = o.mode === props.scriptMode;
            const detail =
              on && props.isTransliterating ? `Converting…${progressSuffix(props.transliterateProgress)}` : o.detail;
            return (
              <button
                key={o.mode}
                type="button"
                className={`script-option${on ? " script-option--on" : ""}`}
                data-mode={o.mode}
                aria-pressed={on}
                disabled={busy}
                onClick={() => props.onScriptModeChange(o.mode)}
              >
                <span className="script-option__text">
                  <span className="script-option__label">{o.label}</span>
                  <span className="script-option__detail">{detail}</span>
                </span>
                {on && (
                  <span className="script-option__tick">
                    <Icon name="check" size={14} />
                  </span>
                )}
              </button>
            );
          })}
        </div>
      </section>

      <section className="card">
        <div className="card__head">
          <span className="card__title">Translate captions</span>
          <span className="card__meta">Keeps the original word timings</span>
        </div>
        <FieldRow label="Target language">
          <select
            className="input"
            aria-label="Target language"
            value={shown}
            disabled={busy}
            onChange={(e) => setChosen(e.currentTarget.value)}
          >
            {targets.map((l) => (
              <option key={l.value} value={l.value}>
                {l.label}
              </option>
            ))}
          </select>
        </FieldRow>
        <button
          type="button"
          className="btn btn--accent btn--lg btn--full script-panel__go"
          disabled={busy}
          onClick={() => props.onTranslate(shown)}
        >
          {props.isTranslating ? (
            <>
              <Spinner size="xs" /> Translating…{progressSuffix(props.translateProgress)}
            </>
          ) : (
            <>
              <Icon name="translate" size={14} /> Translate
            </>
          )}
        </button>
        <p className="note">
          <Icon name="info" size={13} />
          <span>Right-to-left languages switch the caption direction automatically.</span>
        </p>
      </section>
    </div>
  );
}
