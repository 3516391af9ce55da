// The gradient section: two colours blended through the text, and their angle.
import { ColorPicker } from "../../controls/ColorPicker";
import { gradientAngle, setGradientEnd, twoStopGradient } from "../../style/colour";
import { Check, Range, Row } from "../parts";
import type { SectionBodyProps } from "./sectionKit";

export function GradientSection({ style, styleRef, send }: SectionBodyProps) {
  const gradient = style.text_gradient;
  return (
    <>
      <Check
        label="Fill the text with a gradient"
        checked={!!gradient}
        onChange={(on) =>
          send({ text_gradient: on ? twoStopGradient(styleRef.current.font_color, "#888888") : undefined })
        }
      />
      {gradient && (
        <>
          <ColorPicker
            label="Start colour"
            value={gradient.stops[0]?.color ?? style.font_color}
            onChange={(c) =>
              send({ text_gradient: setGradientEnd(styleRef.current.text_gradient ?? gradient, "first", c) })
            }
          />
          <ColorPicker
            label="End colour"
            value={gradient.stops[gradient.stops.length - 1]?.color ?? style.font_color}
            onChange={(c) =>
              send({ text_gradient: setGradientEnd(styleRef.current.text_gradient ?? gradient, "last", c) })
            }
          />
          <Row
            label="Direction"
            hint={
              "180° runs top to bottom, 90° left to right." +
              (gradient.stops.length > 2
                ? ` This template's gradient has ${gradient.stops.length} colours; the pickers set the first and last.`
                : "") +
              " While a word is highlighted, its highlight colour shows instead."
            }
          >
            <Range
              label="Direction"
              value={Math.round(gradientAngle(gradient))}
              min={0}
              max={360}
              step={5}
              display={`${Math.round(gradientAngle(gradient))}°`}
              onChange={(v) => send({ text_gradient: { ...(styleRef.current.text_gradient ?? gradient), angle: v } })}
            />
          </Row>
        </>
      )}
    </>
  );
}
