// The quick settings above the sections: font, size, the two main colours,
// the position and the spoken word effect.
import { ColorPicker } from "../../controls/ColorPicker";
import type { CaptionPosition } from "../../style/captionStyle";
import { setRoleColour } from "../../style/colour";
import { FontSelect, Row } from "../parts";
import { HighlightSelect, SizeRange, type SectionBodyProps } from "./sectionKit";

const POSITIONS: [CaptionPosition, string][] = [
  ["top", "Top"],
  ["center", "Middle"],
  ["bottom", "Bottom"],
];

export function QuickSection({ style, styleRef, fonts, fontActions, send }: SectionBodyProps) {
  const effect = style.highlight_current_word ? style.highlight_style : "";
  return (
    <div className="insp-quick">
      <div className="insp-quick__title">Quick</div>
      <Row label="Font">
        <FontSelect label="Font" value={style.font_name} fonts={fonts} onChange={(f) => send({ font_name: f })} />
        {fontActions}
      </Row>
      <Row label="Size">
        <SizeRange style={style} send={send} />
      </Row>
      <ColorPicker
        label="Text"
        value={style.font_color}
        onChange={(c) => send(setRoleColour(styleRef.current, "normal", c))}
      />
      <ColorPicker label="Spoken word" value={style.highlight_color} onChange={(c) => send({ highlight_color: c })} />
      <Row label="Position">
        <div className="insp-positions" role="radiogroup" aria-label="Position on screen">
          {POSITIONS.map(([value, label]) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={style.position === value}
              className={style.position === value ? "insp-chip insp-chip--on" : "insp-chip"}
              onClick={() => send({ position: value, x: undefined, y: undefined })}
            >
              {label}
            </button>
          ))}
        </div>
      </Row>
      <Row label="Spoken word effect">
        <HighlightSelect
          label="Spoken word effect"
          value={effect}
          withNone
          onChange={(v) =>
            send(v === "" ? { highlight_current_word: false } : { highlight_current_word: true, highlight_style: v })
          }
        />
      </Row>
    </div>
  );
}
