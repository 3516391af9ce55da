// The layout section: the position and arrangement of the rows, the hero and
// accent words' own looks, and the space between rows.
import type { FontInfo } from "../../lib/commands";
import { ColorPicker } from "../../controls/ColorPicker";
import { captionLayouts } from "../../engine/layouts";
import { styleNumber, type CaptionPosition, type CaptionStyle, type StylePatch } from "../../style/captionStyle";
import { setRoleColour } from "../../style/colour";
import { wordFace, type WordFace } from "../../style/wordFace";
import { CaseWeightRow, FontSelect, PercentSlider, Range, Row } from "../parts";
import { SINGLE_LINE, layoutOf, type SectionBodyProps } from "./sectionKit";

const LIST_POSITIONS: [CaptionPosition, string][] = [
  ["bottom", "Bottom"],
  ["center", "Center"],
  ["top", "Top"],
];

interface RoleBlockProps {
  role: "hero" | "accent";
  title: string;
  face: WordFace;
  scale: number;
  minScale: number;
  fonts: readonly FontInfo[];
  style: { readonly current: CaptionStyle };
  send: (patch: StylePatch) => void;
}

/** The hero or accent word's own font, colour, size, case, italic and weight, each shown as its face has it. */
function RoleBlock({ role, title, face, scale, minScale, fonts, style, send }: RoleBlockProps) {
  const name = role === "hero" ? "Hero" : "Accent";
  const size = Math.round(scale * 100);
  return (
    <div className="insp-group" data-group={role}>
      <div className="insp-subhead">{title}</div>
      <Row label="Font">
        <FontSelect
          label={`${name} font`}
          value={face.family}
          fonts={fonts}
          onChange={(f) => send({ [`${role}_font`]: f })}
        />
      </Row>
      <ColorPicker label="Colour" value={face.colour} onChange={(c) => send(setRoleColour(style.current, role, c))} />
      <Row label="Size">
        <Range
          label={`${name} size`}
          value={size}
          min={minScale}
          max={320}
          display={`${size}%`}
          onChange={(v) => send({ [`${role}_scale`]: v / 100 })}
        />
      </Row>
      <Row label="Case, italic and weight">
        <CaseWeightRow
          textCase={face.letterCase}
          italic={face.italic}
          weight={face.weight}
          onCase={(c) => send({ [`${role}_case`]: c })}
          onItalic={(i) => send({ [`${role}_italic`]: i })}
          onWeight={(w) => send({ [`${role}_weight`]: w })}
        />
      </Row>
    </div>
  );
}

export function LayoutSection({ style, styleRef, fonts, send }: SectionBodyProps) {
  const layout = layoutOf(style);
  return (
    <>
      <Row label="Position on screen" hint="Or drag the caption in the preview to place it anywhere.">
        <select
          className="input"
          aria-label="Position on screen"
          value={style.position}
          onChange={(e) => send({ position: e.currentTarget.value as CaptionPosition })}
        >
          {LIST_POSITIONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </Row>
      <Row
        label="Arrangement"
        hint={
          <>
            {layout.hint}
            {layout === SINGLE_LINE && (
              <>
                <br />
                Pick an arrangement with more than one row to mix a second font, size and colour.
              </>
            )}
          </>
        }
      >
        <select
          className="input"
          aria-label="Arrangement"
          value={layout.value}
          onChange={(e) => send({ caption_layout: e.currentTarget.value })}
        >
          {captionLayouts.map((l) => (
            <option key={l.value} value={l.value}>
              {l.label}
            </option>
          ))}
        </select>
      </Row>
      {layout.hero && (
        <RoleBlock
          role="hero"
          title="Hero word (the big one)"
          face={wordFace(style, "hero")}
          scale={styleNumber(style, "hero_scale")}
          minScale={100}
          fonts={fonts}
          style={styleRef}
          send={send}
        />
      )}
      {layout.accent && (
        <RoleBlock
          role="accent"
          title="Accent word (the second font)"
          face={wordFace(style, "accent")}
          scale={styleNumber(style, "accent_scale")}
          minScale={40}
          fonts={fonts}
          style={styleRef}
          send={send}
        />
      )}
      {layout !== SINGLE_LINE && (
        <Row label="Space between rows" hint="Below 0% the rows overlap, the way stacked editorial captions do.">
          <PercentSlider
            label="Space between rows"
            value={styleNumber(style, "line_gap")}
            min={Math.min(-30, Math.round(styleNumber(style, "line_gap") * 100))}
            max={100}
            onChange={(v) => send({ line_gap: v })}
          />
        </Row>
      )}
    </>
  );
}
