// The font section: the typeface with its sample and actions, the size, the
// case, italic and weight, and the letter spacing.
import { styleNumber, styleValue } from "../../style/captionStyle";
import { CaseWeightRow, FontSelect, PercentSlider, Row, familyCss } from "../parts";
import { SizeRange, type SectionBodyProps } from "./sectionKit";

export function FontSection({ style, fonts, fontActions, send }: SectionBodyProps) {
  return (
    <>
      <Row label="Font">
        <FontSelect label="Font" value={style.font_name} fonts={fonts} onChange={(f) => send({ font_name: f })} />
        <div className="insp-sample" style={{ fontFamily: familyCss(style.font_name) }}>
          The quick brown fox jumps over the lazy dog
        </div>
        {fontActions}
      </Row>
      <Row label="Size">
        <SizeRange style={style} send={send} />
      </Row>
      <Row label="Case, italic and weight">
        <CaseWeightRow
          textCase={styleValue(style, "text_case")}
          italic={styleValue(style, "font_italic")}
          weight={styleValue(style, "font_weight")}
          onCase={(c) => send({ text_case: c })}
          onItalic={(i) => send({ font_italic: i })}
          onWeight={(w) => send({ font_weight: w })}
        />
      </Row>
      <Row label="Letter spacing">
        <PercentSlider
          label="Letter spacing"
          value={styleNumber(style, "letter_spacing")}
          min={-10}
          max={100}
          onChange={(v) => send({ letter_spacing: v })}
        />
      </Row>
    </>
  );
}
