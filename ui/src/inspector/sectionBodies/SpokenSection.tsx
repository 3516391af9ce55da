// The spoken word section: the highlight of the word being said and the
// attention words that pop.
import { Check, Row } from "../parts";
import { HighlightSelect, type SectionBodyProps } from "./sectionKit";

export function SpokenSection({ style, send }: SectionBodyProps) {
  return (
    <>
      <Check
        label="Highlight each word as it is spoken"
        checked={style.highlight_current_word}
        onChange={(on) => send({ highlight_current_word: on })}
      />
      {style.highlight_current_word && (
        <Row label="Highlight effect" hint={'Its colour is "Spoken word" in the Colours section.'}>
          <HighlightSelect
            label="Highlight effect"
            value={style.highlight_style}
            withNone={false}
            onChange={(v) => send({ highlight_style: v })}
          />
        </Row>
      )}
      <hr className="insp-divider" />
      <Check
        label="Make attention words pop"
        checked={style.emphasize_viral_words}
        hint={'Words like "insane", "free" and "secret" pulse in gold.'}
        onChange={(on) => send({ emphasize_viral_words: on })}
      />
    </>
  );
}
