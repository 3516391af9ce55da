// The form for every visible field of the caption style. It keeps no copy of
// the style: each control shows the current style and sends only the fields
// it changes (a field sent without a value is removed).
import { useState, type ComponentType } from "react";
import type { FontInfo } from "../lib/commands";
import { pageStorage } from "../lib/storage";
import { useLatest } from "../lib/useLatest";
import { useConfirm } from "../shell/ConfirmProvider";
import { useToast } from "../shell/ToastProvider";
import type { CaptionStyle, StylePatch } from "../style/captionStyle";
import { importFonts, removeFont, type FontCommands } from "./fontActions";
import { appFontCommands } from "./fontCommands";
import { FontActions } from "./parts";
import { AnimationSection } from "./sectionBodies/AnimationSection";
import { BackgroundSection } from "./sectionBodies/BackgroundSection";
import { ColoursSection } from "./sectionBodies/ColoursSection";
import { FontSection } from "./sectionBodies/FontSection";
import { GlowSection } from "./sectionBodies/GlowSection";
import { GradientSection } from "./sectionBodies/GradientSection";
import { LayoutSection } from "./sectionBodies/LayoutSection";
import { QuickSection } from "./sectionBodies/QuickSection";
import type { SectionBodyProps } from "./sectionBodies/sectionKit";
import { SpokenSection } from "./sectionBodies/SpokenSection";
import { SectionBar } from "./SectionBar";
import {
  INSPECTOR_SECTIONS,
  readOpenSections,
  resetPatch,
  sectionChanged,
  storeOpenSections,
  toggleSection,
  type SectionId,
} from "./sections";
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

const SECTION_BODIES: Record<SectionId, ComponentType<SectionBodyProps>> = {
  font: FontSection,
  colours: ColoursSection,
  background: BackgroundSection,
  layout: LayoutSection,
  spoken: SpokenSection,
  animation: AnimationSection,
  glow: GlowSection,
  gradient: GradientSection,
};

/** Which sections are open, kept in local storage as they change. */
function useOpenSections(): [readonly SectionId[], (id: SectionId) => void] {
  const [open, setOpen] = useState<SectionId[]>(() => readOpenSections(pageStorage()));
  const toggle = (id: SectionId) =>
    setOpen((list) => {
      const next = toggleSection(list, id);
      storeOpenSections(pageStorage(), next);
      return next;
    });
  return [open, toggle];
}

export function StyleInspector({
  style,
  onStyleChange,
  fonts,
  baseline = null,
  fontCommands = appFontCommands,
}: StyleInspectorProps) {
  const [open, toggle] = useOpenSections();
  const [importing, setImporting] = useState(false);
  const toast = useToast();
  const confirm = useConfirm();
  const styleRef = useLatest(style);
  const send = onStyleChange;

  const feedback = {
    error: (m: string) => toast.error(m),
    success: (m: string) => toast.success(m),
    info: (m: string) => toast.info(m),
  };
  const addFonts = () => void importFonts(fontCommands, feedback, send, setImporting);
  const dropFont = (font: FontInfo) =>
    void removeFont(fontCommands, feedback, confirm, font, () => styleRef.current, send);
  const fontActions = (
    <FontActions fontName={style.font_name} fonts={fonts} importing={importing} onAdd={addFonts} onRemove={dropFont} />
  );
  const body: SectionBodyProps = { style, styleRef, send, fonts, fontActions };

  return (
    <div className="style-inspector">
      <QuickSection {...body} />
      {INSPECTOR_SECTIONS.map((section) => {
        const Body = SECTION_BODIES[section.id];
        return (
          <SectionBar
            key={section.id}
            section={section}
            open={open.includes(section.id)}
            changed={sectionChanged(style, baseline, section)}
            onToggle={() => toggle(section.id)}
            onReset={() => baseline && send(resetPatch(baseline, section))}
          >
            <Body {...body} />
          </SectionBar>
        );
      })}
    </div>
  );
}
