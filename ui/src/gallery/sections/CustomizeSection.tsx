// Customize: the style inspector, with the template last applied to the
// whole video as the baseline its sections compare with.
import { useMemo } from "react";
import { StyleInspector } from "../../inspector/StyleInspector";
import { useStore } from "../../lib/useStore";
import { templateStyleOf } from "../../style/captionStyle";
import type { GallerySectionProps } from "./gallerySections";

export function CustomizeSection({ store, templates, fonts, style, onStyleChange, fontCommands }: GallerySectionProps) {
  const applied = useStore(store, (s) => s.applied);
  const baseline = useMemo(() => {
    const t = applied === null ? undefined : templates.find((x) => x.name === applied);
    return t ? templateStyleOf(t.style) : null;
  }, [applied, templates]);
  return (
    <div className="rpanel__scroll">
      <StyleInspector
        style={style}
        onStyleChange={onStyleChange}
        fonts={fonts}
        baseline={baseline}
        fontCommands={fontCommands}
      />
    </div>
  );
}
