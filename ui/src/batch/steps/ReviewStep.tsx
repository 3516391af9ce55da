// The review step: every setting of the batch by step, each with its way back
// to change it, before the batch starts.
import { Icon } from "../../controls/Icon";
import { transcriptKey, type BatchEngine } from "../batchSettings";
import { previewedNote, reviewBlocks } from "../batchText";
import { StepHeading, type StepProps } from "./StepParts";

export function ReviewStep({ store, files, settings, engine }: StepProps & { engine: BatchEngine }) {
  const blocks = reviewBlocks(files, settings, engine, store.templates);
  return (
    <div className="bstep" data-step="review">
      <StepHeading
        title="Review and start"
        text="One file at a time: clean, transcribe, cut, save the project, export. You can cancel at any point; finished files stay."
      />
      <div className="breview">
        {blocks.map((b) => (
          <section className="breview__block" key={b.title} data-block={b.title}>
            <header className="bcard__head">
              <span className="bcard__title">{b.title}</span>
              <button type="button" className="link-btn bcard__control" onClick={() => store.setStep(b.step)}>
                Edit
              </button>
            </header>
            <dl>
              {b.rows.map((r) => (
                <div className="breview__row" key={r.term}>
                  <dt>{r.term}</dt>
                  <dd>{r.value}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <div className="note breview__note">
        <Icon name="info" size={13} />
        <span>{previewedNote(files, transcriptKey(settings, engine))}</span>
      </div>
    </div>
  );
}
