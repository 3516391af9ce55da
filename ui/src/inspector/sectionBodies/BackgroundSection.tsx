// The background section: the card behind the captions, its shape, corners,
// padding and blur, shown once it is visible at all.
import { ColorPicker } from "../../controls/ColorPicker";
import { styleNumber, styleValue, type CardScope } from "../../style/captionStyle";
import { CARD_PAD, CARD_RADIUS } from "../../style/cardBox";
import { PercentSlider, Range, Row } from "../parts";
import { num, type SectionBodyProps } from "./sectionKit";

export function BackgroundSection({ style, send }: SectionBodyProps) {
  const bgOpacity = styleNumber(style, "caption_bg_opacity");
  return (
    <>
      <Row
        label="Visibility"
        hint={
          bgOpacity <= 0.01 ? "At 0% there is no background. Raise it to put a card behind the captions." : undefined
        }
      >
        <Range
          label="Visibility"
          value={Math.round(bgOpacity * 100)}
          min={0}
          max={100}
          display={`${Math.round(bgOpacity * 100)}%`}
          onChange={(v) => send({ caption_bg_opacity: v / 100 })}
        />
      </Row>
      {bgOpacity > 0.01 && (
        <>
          <ColorPicker label="Colour" value={style.caption_bg_color} onChange={(c) => send({ caption_bg_color: c })} />
          <Row label="Shape">
            <select
              className="input"
              aria-label="Shape"
              value={styleValue(style, "caption_bg_scope")}
              onChange={(e) => send({ caption_bg_scope: e.currentTarget.value as CardScope })}
            >
              <option value="block">One card behind the caption</option>
              <option value="line">A card behind each line</option>
            </select>
          </Row>
          <Row label="Rounded corners">
            <PercentSlider
              label="Rounded corners"
              value={num(style.caption_bg_radius, CARD_RADIUS)}
              max={150}
              onChange={(v) => send({ caption_bg_radius: v })}
            />
          </Row>
          <Row label="Space at the sides">
            <PercentSlider
              label="Space at the sides"
              value={num(style.caption_bg_pad_x, CARD_PAD)}
              max={150}
              onChange={(v) => send({ caption_bg_pad_x: v })}
            />
          </Row>
          <Row label="Space above and below">
            <PercentSlider
              label="Space above and below"
              value={num(style.caption_bg_pad_y, CARD_PAD)}
              max={150}
              onChange={(v) => send({ caption_bg_pad_y: v })}
            />
          </Row>
          <Row label="Frosted glass blur">
            <PercentSlider
              label="Frosted glass blur"
              value={num(style.caption_bg_blur, 0)}
              max={100}
              onChange={(v) => send({ caption_bg_blur: v === 0 ? undefined : v })}
            />
          </Row>
        </>
      )}
    </>
  );
}
