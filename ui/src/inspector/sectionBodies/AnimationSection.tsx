// The animation section: how each caption comes on screen.
import { ENTRY_ANIMATIONS } from "../../engine/catalogues";
import { Row } from "../parts";
import { type SectionBodyProps } from "./sectionKit";

export function AnimationSection({ style, send }: SectionBodyProps) {
  return (
    <Row
      label="How each caption appears"
      hint={'Plays once when a caption comes on screen. Word-by-word motion is in "Spoken word".'}
    >
      <select
        className="input"
        aria-label="How each caption appears"
        value={style.caption_animation}
        onChange={(e) => send({ caption_animation: e.currentTarget.value })}
      >
        {ENTRY_ANIMATIONS.map((a) => (
          <option key={a.value} value={a.value}>
            {a.label}
          </option>
        ))}
      </select>
    </Row>
  );
}
