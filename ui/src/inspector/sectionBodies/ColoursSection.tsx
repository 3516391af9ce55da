// The colours section: text, spoken word and outline, and the two colours
// swapped everywhere the template uses them.
import { ColorPicker } from "../../controls/ColorPicker";
import { styleNumber } from "../../style/captionStyle";
import { replaceColourEverywhere, setRoleColour, themeAccentColour } from "../../style/colour";
import { Range, Row } from "../parts";
import { type SectionBodyProps } from "./sectionKit";

export function ColoursSection({ style, styleRef, send }: SectionBodyProps) {
  const accentColour = themeAccentColour(style);
  return (
    <>
      <ColorPicker
        label="Text"
        value={style.font_color}
        onChange={(c) => send(setRoleColour(styleRef.current, "normal", c))}
      />
      <ColorPicker label="Spoken word" value={style.highlight_color} onChange={(c) => send({ highlight_color: c })} />
      <ColorPicker label="Outline" value={style.outline_color} onChange={(c) => send({ outline_color: c })} />
      <Row label="Outline thickness">
        <Range
          label="Outline thickness"
          value={Math.round(styleNumber(style, "outline_size"))}
          min={0}
          max={20}
          display={String(Math.round(styleNumber(style, "outline_size")))}
          onChange={(v) => send({ outline_size: v })}
        />
      </Row>
      <div className="insp-subhead">Change a colour everywhere</div>
      <ColorPicker
        label="Main colour"
        value={style.font_color}
        onChange={(c) => send(replaceColourEverywhere(styleRef.current, styleRef.current.font_color, c))}
      />
      <ColorPicker
        label="Accent colour"
        value={accentColour}
        onChange={(c) => send(replaceColourEverywhere(styleRef.current, themeAccentColour(styleRef.current), c))}
      />
      <div className="insp-row__hint">
        Swaps the colour in every place the template uses it: text, glow, gradient and hero word together.
      </div>
    </>
  );
}
