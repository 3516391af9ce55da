// The glow and shadow section: the light around the text, the hero and accent
// words' own glow, and the shadow under it.
import { ColorPicker } from "../../controls/ColorPicker";
import { styleNumber } from "../../style/captionStyle";
import { themeAccentColour } from "../../style/colour";
import { Check, PercentSlider, Row } from "../parts";
import { layoutOf, type SectionBodyProps } from "./sectionKit";

export function GlowSection({ style, styleRef, send }: SectionBodyProps) {
  const layout = layoutOf(style);
  const accentColour = themeAccentColour(style);
  return (
    <>
      <Check
        label="Glow around the text"
        checked={!!style.glow_color}
        onChange={(on) => send({ glow_color: on ? styleRef.current.font_color : undefined })}
      />
      {style.glow_color && (
        <>
          <ColorPicker label="Glow colour" value={style.glow_color} onChange={(c) => send({ glow_color: c })} />
          <Row label="Glow size">
            <PercentSlider
              label="Glow size"
              value={styleNumber(style, "glow_size")}
              max={150}
              onChange={(v) => send({ glow_size: v })}
            />
          </Row>
          <Row label="Glow strength">
            <PercentSlider
              label="Glow strength"
              value={styleNumber(style, "glow_opacity")}
              max={100}
              onChange={(v) => send({ glow_opacity: v })}
            />
          </Row>
        </>
      )}
      {layout.hero && (
        <ColorPicker
          label="Hero word glow"
          value={style.hero_glow_color || style.glow_color || accentColour}
          onChange={(c) => send({ hero_glow_color: c })}
        />
      )}
      {layout.accent && (
        <ColorPicker
          label="Accent word glow"
          value={style.accent_glow_color || style.glow_color || accentColour}
          onChange={(c) => send({ accent_glow_color: c })}
        />
      )}
      {(style.hero_glow_color || style.accent_glow_color) && (
        <button
          type="button"
          className="btn btn--sm btn--soft"
          onClick={() => send({ hero_glow_color: undefined, accent_glow_color: undefined })}
        >
          Remove word glow
        </button>
      )}
      <hr className="insp-divider" />
      <Check
        label="Shadow under the text"
        checked={!!style.shadow_color}
        onChange={(on) => send({ shadow_color: on ? "#000000" : undefined })}
      />
      {style.shadow_color && (
        <>
          <ColorPicker label="Shadow colour" value={style.shadow_color} onChange={(c) => send({ shadow_color: c })} />
          <Row label="Shadow strength">
            <PercentSlider
              label="Shadow strength"
              value={styleNumber(style, "shadow_opacity")}
              max={100}
              onChange={(v) => send({ shadow_opacity: v })}
            />
          </Row>
          <Row label="Softness">
            <PercentSlider
              label="Softness"
              value={styleNumber(style, "shadow_blur")}
              max={150}
              onChange={(v) => send({ shadow_blur: v })}
            />
          </Row>
          <Row label="Move left / right">
            <PercentSlider
              label="Move left / right"
              value={styleNumber(style, "shadow_x")}
              min={-50}
              max={50}
              onChange={(v) => send({ shadow_x: v })}
            />
          </Row>
          <Row label="Move up / down">
            <PercentSlider
              label="Move up / down"
              value={styleNumber(style, "shadow_y")}
              min={-50}
              max={50}
              onChange={(v) => send({ shadow_y: v })}
            />
          </Row>
        </>
      )}
    </>
  );
}
