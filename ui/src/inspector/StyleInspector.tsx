// The form for every visible field of the caption style. It keeps no copy of
// the style: each control shows the current style and sends only the fields
// it changes (a field sent without a value is removed).
import { useRef, useState, type ReactNode } from "react";
import type { FontInfo } from "../lib/commands";
import { ColorPicker } from "../controls/ColorPicker";
import { Icon } from "../controls/Icon";
import { ENTRY_ANIMATIONS, HIGHLIGHT_GROUPS } from "../engine/catalogues";
import { captionLayouts } from "../engine/layouts";
import { pageStorage } from "../lib/storage";
import { useConfirm } from "../shell/ConfirmProvider";
import { useToast } from "../shell/ToastProvider";
import type { CaptionPosition, CaptionStyle, CardScope, FontWeight, LetterCase, StylePatch } from "../style/captionStyle";
import { replaceColourEverywhere, setGradientEnd, setRoleColour, themeAccentColour, twoStopGradient } from "../style/colour";
import { importFonts, removeFont, type FontCommands } from "./fontActions";
import { appFontCommands } from "./fontCommands";
import { Check, CaseWeightRow, FontActions, FontSelect, PercentSlider, Range, Row, familyCss } from "./parts";
import { INSPECTOR_SECTIONS, readOpenSections, resetPatch, sectionChanged, storeOpenSections, toggleSection, type InspectorSection, type SectionId } from "./sections";
import "./StyleInspector.css";

export interface StyleInspectorProps {
  style: CaptionStyle;
  onStyleChange: (patch: StylePatch) => void;
  fonts: readonly FontInfo[];
  /** The full style of the template last applied or saved, or none. */
  baseline?: CaptionStyle | null;
  /** The font commands; the application's own unless a test hands others. */
  fontCommands?: FontCommands;
}

const SINGLE_LINE = captionLayouts[0];

function layoutOf(style: CaptionStyle) {
  return captionLayouts.find((l) => l.value === style.caption_layout) ?? SINGLE_LINE;
}

const POSITIONS: [CaptionPosition, string][] = [
  ["top", "Top"],
  ["center", "Middle"],
  ["bottom", "Bottom"],
];

const LIST_POSITIONS: [CaptionPosition, string][] = [
  ["bottom", "Bottom"],
  ["center", "Center"],
  ["top", "Top"],
];

const num = (value: number | undefined, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

function HighlightSelect({ label, value, withNone, onChange }: { label: string; value: string; withNone: boolean; onChange: (v: string) => void }) {
  return (
    <select className="input" aria-label={label} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
      {withNone && <option value="">None</option>}
      {HIGHLIGHT_GROUPS.map((g) => (
        <optgroup key={g.category} label={g.category}>
          {g.styles.map((s) => (
            <option key={s.value} value={s.value}>
              {s.label}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}

interface RoleBlockProps {
  role: "hero" | "accent";
  title: string;
  font: string;
  colour: string;
  scale: number;
  minScale: number;
  textCase: LetterCase;
  italic: boolean;
  weight: FontWeight;
  fonts: readonly FontInfo[];
  style: { readonly current: CaptionStyle };
  send: (patch: StylePatch) => void;
}

/** The hero or accent word's own font, colour, size, case, italic and weight. */
function RoleBlock({ role, title, font, colour, scale, minScale, textCase, italic, weight, fonts, style, send }: RoleBlockProps) {
  const name = role === "hero" ? "Hero" : "Accent";
  const size = Math.round(scale * 100);
  return (
    <div className="insp-group" data-group={role}>
      <div className="insp-subhead">{title}</div>
      <Row label="Font">
        <FontSelect label={`${name} font`} value={font} fonts={fonts} onChange={(f) => send({ [`${role}_font`]: f })} />
      </Row>
      <ColorPicker label="Colour" value={colour} onChange={(c) => send(setRoleColour(style.current, role, c))} />
      <Row label="Size">
        <Range label={`${name} size`} value={size} min={minScale} max={320} display={`${size}%`} onChange={(v) => send({ [`${role}_scale`]: v / 100 })} />
      </Row>
      <Row label="Case, italic and weight">
        <CaseWeightRow
          textCase={textCase}
          italic={italic}
          weight={weight}
          onCase={(c) => send({ [`${role}_case`]: c })}
          onItalic={(i) => send({ [`${role}_italic`]: i })}
          onWeight={(w) => send({ [`${role}_weight`]: w })}
        />
      </Row>
    </div>
  );
}

function SectionBar({ section, open, changed, onToggle, onReset, children }: { section: InspectorSection; open: boolean; changed: boolean; onToggle: () => void; onReset: () => void; children: ReactNode }) {
  return (
    <section className={open ? "insp-section insp-section--open" : "insp-section"} data-section={section.id}>
      <div className="insp-section__bar">
        <button type="button" className="insp-section__head" aria-expanded={open} onClick={onToggle}>
          <span className="insp-section__tile">
            <Icon name={section.icon} size={15} />
          </span>
          <span className="insp-section__text">
            <span className="insp-section__title">
              {section.title}
              {changed && <span className="insp-section__dot" title="Changed from the template" aria-label="Changed from the template" />}
            </span>
            <span className="insp-section__hint">{section.hint}</span>
          </span>
          <Icon name={open ? "chevron-up" : "chevron-down"} size={14} className="insp-section__chevron" />
        </button>
        {changed && (
          <button type="button" className="btn btn--sm btn--ghost insp-section__reset" title={`Put ${section.title.toLowerCase()} back as the template had it`} onClick={onReset}>
            Reset
          </button>
        )}
      </div>
      {open && <div className="insp-section__body">{children}</div>}
    </section>
  );
}

export function StyleInspector({ style, onStyleChange, fonts, baseline = null, fontCommands = appFontCommands }: StyleInspectorProps) {
  const [open, setOpen] = useState<SectionId[]>(() => readOpenSections(pageStorage()));
  const [importing, setImporting] = useState(false);
  const toast = useToast();
  const confirm = useConfirm();
  const styleRef = useRef(style);
  styleRef.current = style;
  const send = onStyleChange;

  const toggle = (id: SectionId) =>
    setOpen((list) => {
      const next = toggleSection(list, id);
      storeOpenSections(pageStorage(), next);
      return next;
    });

  const feedback = { error: (m: string) => toast.error(m), success: (m: string) => toast.success(m), info: (m: string) => toast.info(m) };
  const addFonts = () => void importFonts(fontCommands, feedback, send, setImporting);
  const dropFont = (font: FontInfo) => void removeFont(fontCommands, feedback, confirm, font, () => styleRef.current, send);

  const layout = layoutOf(style);
  const accentColour = themeAccentColour(style);
  const bgOpacity = num(style.caption_bg_opacity, 0);
  const fontActions = <FontActions fontName={style.font_name} fonts={fonts} importing={importing} onAdd={addFonts} onRemove={dropFont} />;
  const sizeRange = (
    <Range label="Size" value={Math.round(num(style.font_size, 70))} min={20} max={400} display={String(Math.round(num(style.font_size, 70)))} onChange={(v) => send({ font_size: v })} />
  );
  const gradient = style.text_gradient;

  const bodies: Record<SectionId, ReactNode> = {
    font: (
      <>
        <Row label="Font">
          <FontSelect label="Font" value={style.font_name} fonts={fonts} onChange={(f) => send({ font_name: f })} />
          <div className="insp-sample" style={{ fontFamily: familyCss(style.font_name) }}>
            The quick brown fox jumps over the lazy dog
          </div>
          {fontActions}
        </Row>
        <Row label="Size">{sizeRange}</Row>
        <Row label="Case, italic and weight">
          <CaseWeightRow
            textCase={style.text_case ?? "none"}
            italic={style.font_italic ?? false}
            weight={style.font_weight ?? "bold"}
            onCase={(c) => send({ text_case: c })}
            onItalic={(i) => send({ font_italic: i })}
            onWeight={(w) => send({ font_weight: w })}
          />
        </Row>
        <Row label="Letter spacing">
          <PercentSlider label="Letter spacing" value={num(style.letter_spacing, 0)} min={-10} max={100} onChange={(v) => send({ letter_spacing: v })} />
        </Row>
      </>
    ),
    colours: (
      <>
        <ColorPicker label="Text" value={style.font_color} onChange={(c) => send(setRoleColour(styleRef.current, "normal", c))} />
        <ColorPicker label="Spoken word" value={style.highlight_color} onChange={(c) => send({ highlight_color: c })} />
        <ColorPicker label="Outline" value={style.outline_color} onChange={(c) => send({ outline_color: c })} />
        <Row label="Outline thickness">
          <Range label="Outline thickness" value={Math.round(num(style.outline_size, 3))} min={0} max={20} display={String(Math.round(num(style.outline_size, 3)))} onChange={(v) => send({ outline_size: v })} />
        </Row>
        <div className="insp-subhead">Change a colour everywhere</div>
        <ColorPicker label="Main colour" value={style.font_color} onChange={(c) => send(replaceColourEverywhere(styleRef.current, styleRef.current.font_color, c))} />
        <ColorPicker label="Accent colour" value={accentColour} onChange={(c) => send(replaceColourEverywhere(styleRef.current, themeAccentColour(styleRef.current), c))} />
        <div className="insp-row__hint">Swaps the colour in every place the template uses it: text, glow, gradient and hero word together.</div>
      </>
    ),
    background: (
      <>
        <Row label="Visibility" hint={bgOpacity <= 0.01 ? "At 0% there is no background. Raise it to put a card behind the captions." : undefined}>
          <Range label="Visibility" value={Math.round(bgOpacity * 100)} min={0} max={100} display={`${Math.round(bgOpacity * 100)}%`} onChange={(v) => send({ caption_bg_opacity: v / 100 })} />
        </Row>
        {bgOpacity > 0.01 && (
          <>
            <ColorPicker label="Colour" value={style.caption_bg_color} onChange={(c) => send({ caption_bg_color: c })} />
            <Row label="Shape">
              <select className="input" aria-label="Shape" value={style.caption_bg_scope ?? "block"} onChange={(e) => send({ caption_bg_scope: e.currentTarget.value as CardScope })}>
                <option value="block">One card behind the caption</option>
                <option value="line">A card behind each line</option>
              </select>
            </Row>
            <Row label="Rounded corners">
              <PercentSlider label="Rounded corners" value={num(style.caption_bg_radius, 0.2)} max={150} onChange={(v) => send({ caption_bg_radius: v })} />
            </Row>
            <Row label="Space at the sides">
              <PercentSlider label="Space at the sides" value={num(style.caption_bg_pad_x, 0.12)} max={150} onChange={(v) => send({ caption_bg_pad_x: v })} />
            </Row>
            <Row label="Space above and below">
              <PercentSlider label="Space above and below" value={num(style.caption_bg_pad_y, 0.12)} max={150} onChange={(v) => send({ caption_bg_pad_y: v })} />
            </Row>
            <Row label="Frosted glass blur">
              <PercentSlider label="Frosted glass blur" value={num(style.caption_bg_blur, 0)} max={100} onChange={(v) => send({ caption_bg_blur: v === 0 ? undefined : v })} />
            </Row>
          </>
        )}
      </>
    ),
    layout: (
      <>
        <Row label="Position on screen" hint="Or drag the caption in the preview to place it anywhere.">
          <select className="input" aria-label="Position on screen" value={style.position} onChange={(e) => send({ position: e.currentTarget.value as CaptionPosition })}>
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
          <select className="input" aria-label="Arrangement" value={layout.value} onChange={(e) => send({ caption_layout: e.currentTarget.value })}>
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
            font={style.hero_font || style.font_name}
            colour={style.hero_color || style.highlight_color}
            scale={num(style.hero_scale, 1.6)}
            minScale={100}
            textCase={style.hero_case ?? style.text_case ?? "none"}
            italic={style.hero_italic ?? style.font_italic ?? false}
            weight={style.hero_weight ?? style.font_weight ?? "bold"}
            fonts={fonts}
            style={styleRef}
            send={send}
          />
        )}
        {layout.accent && (
          <RoleBlock
            role="accent"
            title="Accent word (the second font)"
            font={style.accent_font || style.font_name}
            colour={style.accent_color || style.highlight_color}
            scale={num(style.accent_scale, 0.85)}
            minScale={40}
            textCase={style.accent_case ?? "none"}
            italic={style.accent_italic ?? true}
            weight={style.accent_weight ?? "bold"}
            fonts={fonts}
            style={styleRef}
            send={send}
          />
        )}
        {layout !== SINGLE_LINE && (
          <Row label="Space between rows" hint="Below 0% the rows overlap, the way stacked editorial captions do.">
            <PercentSlider
              label="Space between rows"
              value={num(style.line_gap, 0)}
              min={Math.min(-30, Math.round(num(style.line_gap, 0) * 100))}
              max={100}
              onChange={(v) => send({ line_gap: v })}
            />
          </Row>
        )}
      </>
    ),
    spoken: (
      <>
        <Check label="Highlight each word as it is spoken" checked={style.highlight_current_word} onChange={(on) => send({ highlight_current_word: on })} />
        {style.highlight_current_word && (
          <Row label="Highlight effect" hint={'Its colour is "Spoken word" in the Colours section.'}>
            <HighlightSelect label="Highlight effect" value={style.highlight_style} withNone={false} onChange={(v) => send({ highlight_style: v })} />
          </Row>
        )}
        <hr className="insp-divider" />
        <Check label="Make attention words pop" checked={style.emphasize_viral_words} hint={'Words like "insane", "free" and "secret" pulse in gold.'} onChange={(on) => send({ emphasize_viral_words: on })} />
      </>
    ),
    animation: (
      <Row label="How each caption appears" hint={'Plays once when a caption comes on screen. Word-by-word motion is in "Spoken word".'}>
        <select className="input" aria-label="How each caption appears" value={style.caption_animation} onChange={(e) => send({ caption_animation: e.currentTarget.value })}>
          {ENTRY_ANIMATIONS.map((a) => (
            <option key={a.value} value={a.value}>
              {a.label}
            </option>
          ))}
        </select>
      </Row>
    ),
    glow: (
      <>
        <Check label="Glow around the text" checked={!!style.glow_color} onChange={(on) => send({ glow_color: on ? styleRef.current.font_color : undefined })} />
        {style.glow_color && (
          <>
            <ColorPicker label="Glow colour" value={style.glow_color} onChange={(c) => send({ glow_color: c })} />
            <Row label="Glow size">
              <PercentSlider label="Glow size" value={num(style.glow_size, 0.4)} max={150} onChange={(v) => send({ glow_size: v })} />
            </Row>
            <Row label="Glow strength">
              <PercentSlider label="Glow strength" value={num(style.glow_opacity, 0.6)} max={100} onChange={(v) => send({ glow_opacity: v })} />
            </Row>
          </>
        )}
        {layout.hero && <ColorPicker label="Hero word glow" value={style.hero_glow_color || style.glow_color || accentColour} onChange={(c) => send({ hero_glow_color: c })} />}
        {layout.accent && <ColorPicker label="Accent word glow" value={style.accent_glow_color || style.glow_color || accentColour} onChange={(c) => send({ accent_glow_color: c })} />}
        {(style.hero_glow_color || style.accent_glow_color) && (
          <button type="button" className="btn btn--sm btn--soft" onClick={() => send({ hero_glow_color: undefined, accent_glow_color: undefined })}>
            Remove word glow
          </button>
        )}
        <hr className="insp-divider" />
        <Check label="Shadow under the text" checked={!!style.shadow_color} onChange={(on) => send({ shadow_color: on ? "#000000" : undefined })} />
        {style.shadow_color && (
          <>
            <ColorPicker label="Shadow colour" value={style.shadow_color} onChange={(c) => send({ shadow_color: c })} />
            <Row label="Shadow strength">
              <PercentSlider label="Shadow strength" value={num(style.shadow_opacity, 0.5)} max={100} onChange={(v) => send({ shadow_opacity: v })} />
            </Row>
            <Row label="Softness">
              <PercentSlider label="Softness" value={num(style.shadow_blur, 0.15)} max={150} onChange={(v) => send({ shadow_blur: v })} />
            </Row>
            <Row label="Move left / right">
              <PercentSlider label="Move left / right" value={num(style.shadow_x, 0)} min={-50} max={50} onChange={(v) => send({ shadow_x: v })} />
            </Row>
            <Row label="Move up / down">
              <PercentSlider label="Move up / down" value={num(style.shadow_y, 0.08)} min={-50} max={50} onChange={(v) => send({ shadow_y: v })} />
            </Row>
          </>
        )}
      </>
    ),
    gradient: (
      <>
        <Check
          label="Fill the text with a gradient"
          checked={!!gradient}
          onChange={(on) => send({ text_gradient: on ? twoStopGradient(styleRef.current.font_color, "#888888", 180) : undefined })}
        />
        {gradient && (
          <>
            <ColorPicker label="Start colour" value={gradient.stops[0]?.color ?? style.font_color} onChange={(c) => send({ text_gradient: setGradientEnd(styleRef.current.text_gradient ?? gradient, "first", c) })} />
            <ColorPicker
              label="End colour"
              value={gradient.stops[gradient.stops.length - 1]?.color ?? style.font_color}
              onChange={(c) => send({ text_gradient: setGradientEnd(styleRef.current.text_gradient ?? gradient, "last", c) })}
            />
            <Row
              label="Direction"
              hint={
                "180° runs top to bottom, 90° left to right." +
                (gradient.stops.length > 2 ? ` This template's gradient has ${gradient.stops.length} colours; the pickers set the first and last.` : "") +
                " While a word is highlighted, its highlight colour shows instead."
              }
            >
              <Range
                label="Direction"
                value={Math.round(num(gradient.angle, 180))}
                min={0}
                max={360}
                step={5}
                display={`${Math.round(num(gradient.angle, 180))}°`}
                onChange={(v) => send({ text_gradient: { ...(styleRef.current.text_gradient ?? gradient), angle: v } })}
              />
            </Row>
          </>
        )}
      </>
    ),
  };

  const effect = style.highlight_current_word ? style.highlight_style : "";

  return (
    <div className="style-inspector">
      <div className="insp-quick">
        <div className="insp-quick__title">Quick</div>
        <Row label="Font">
          <FontSelect label="Font" value={style.font_name} fonts={fonts} onChange={(f) => send({ font_name: f })} />
          {fontActions}
        </Row>
        <Row label="Size">{sizeRange}</Row>
        <ColorPicker label="Text" value={style.font_color} onChange={(c) => send(setRoleColour(styleRef.current, "normal", c))} />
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
            onChange={(v) => send(v === "" ? { highlight_current_word: false } : { highlight_current_word: true, highlight_style: v })}
          />
        </Row>
      </div>
      {INSPECTOR_SECTIONS.map((section) => (
        <SectionBar
          key={section.id}
          section={section}
          open={open.includes(section.id)}
          changed={sectionChanged(style, baseline, section)}
          onToggle={() => toggle(section.id)}
          onReset={() => baseline && send(resetPatch(baseline, section))}
        >
          {bodies[section.id]}
        </SectionBar>
      ))}
    </div>
  );
}
