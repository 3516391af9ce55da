// The bar of view controls under the preview: captions on or off, the
// rule-of-thirds grid, the platform safe zones with their menu, and zoom.
import { useState } from "react";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { Popover } from "../../controls/Popover";
import { pageStorage, readItem, writeItem } from "../../lib/storage";
import type { MediaInfo } from "../../model/media";
import type { CaptionStyle } from "../../style/captionStyle";
import { fitsSafeZone, menuZones, safeCaptionPosition, safeZoneById, type SafeZone } from "./safeZones";
import { zoomStep } from "./stageMath";

export const SAFE_ZONE_KEY = "morvela_safe_zone";

/** The safe-zone choice (read once from storage, "all" without one), the overlay switch and the menu. */
export function useSafeZones() {
  const [zoneId, setZoneId] = useState(() => readItem(pageStorage(), SAFE_ZONE_KEY) ?? "all");
  const [shown, setShown] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const choose = (id: string) => {
    setZoneId(id);
    writeItem(pageStorage(), SAFE_ZONE_KEY, id);
    setShown(true);
    setMenuOpen(false);
  };
  return { zone: safeZoneById(zoneId), shown, setShown, menuOpen, setMenuOpen, choose };
}

export type SafeZones = ReturnType<typeof useSafeZones>;

export interface StageBarProps {
  info: MediaInfo | null;
  hasWords: boolean;
  style: CaptionStyle;
  showCaptions: boolean;
  onShowCaptionsChange: (on: boolean) => void;
  onStyleChange: (patch: Partial<CaptionStyle>) => void;
  grid: boolean;
  onGridChange: (on: boolean) => void;
  zones: SafeZones;
  zoom: number;
  onZoomChange: (zoom: number) => void;
}

export function StageBar({
  info,
  hasWords,
  style,
  showCaptions,
  onShowCaptionsChange,
  onStyleChange,
  grid,
  onGridChange,
  zones,
  zoom,
  onZoomChange,
}: StageBarProps) {
  const { zone, shown, setShown, menuOpen, setMenuOpen } = zones;
  const fits = !info || !hasWords || fitsSafeZone(zone, style, info.height, info.width);
  const moveIntoSafeArea = () => {
    if (info) onStyleChange(safeCaptionPosition(zone, style, info.height));
  };
  return (
    <div className="stage__bar">
      <div className="stage__pills">
        <button
          type="button"
          className={pill(!showCaptions)}
          title="Hide captions and show the raw footage"
          onClick={() => onShowCaptionsChange(false)}
        >
          Original
        </button>
        <button
          type="button"
          className={pill(showCaptions)}
          title="Show captions over the footage"
          onClick={() => onShowCaptionsChange(true)}
        >
          Captions
        </button>
      </div>
      <button type="button" className={pill(grid)} title="Rule-of-thirds grid" onClick={() => onGridChange(!grid)}>
        Grid
      </button>
      <div className="stage__split">
        <button
          type="button"
          className={pill(shown, "stage__split-main")}
          title="Show where TikTok, Reels, Shorts and Facebook cover your video"
          onClick={() => setShown((z) => !z)}
        >
          {zone.label}
        </button>
        <IconButton
          icon="chevron-down"
          size={14}
          className={pill(shown, "stage__split-caret")}
          title="Choose platform"
          aria-label="Choose platform"
          onClick={() => setMenuOpen((o) => !o)}
        />
        {menuOpen && (
          <ZoneMenu
            zones={info ? menuZones(info.width, info.height) : menuZones(1, 1)}
            chosen={zone}
            hasMedia={!!info}
            onChoose={zones.choose}
            onMove={() => {
              moveIntoSafeArea();
              setMenuOpen(false);
            }}
            onClose={() => setMenuOpen(false)}
          />
        )}
      </div>
      {shown && info && !fits && (
        <button type="button" className="stage__warning" onClick={moveIntoSafeArea}>
          <Icon name="alert" size={14} />
          {`Captions overlap ${zone.label} UI — fix`}
        </button>
      )}
      <div className="stage__zoom">
        <IconButton
          icon="zoom-out"
          size={15}
          className="stage__icon-btn"
          title="Zoom out"
          aria-label="Zoom out"
          disabled={!info}
          onClick={() => onZoomChange(zoomStep(zoom, -1))}
        />
        <button
          type="button"
          className="stage__zoom-value"
          title="Reset to fit"
          disabled={!info}
          onClick={() => onZoomChange(100)}
        >
          {`${zoom}%`}
        </button>
        <IconButton
          icon="zoom-in"
          size={15}
          className="stage__icon-btn"
          title="Zoom in"
          aria-label="Zoom in"
          disabled={!info}
          onClick={() => onZoomChange(zoomStep(zoom, 1))}
        />
      </div>
    </div>
  );
}

function ZoneMenu({
  zones,
  chosen,
  hasMedia,
  onChoose,
  onMove,
  onClose,
}: {
  zones: readonly SafeZone[];
  chosen: SafeZone;
  hasMedia: boolean;
  onChoose: (id: string) => void;
  onMove: () => void;
  onClose: () => void;
}) {
  return (
    <Popover
      className="stage__menu"
      catcherClassName="stage__scrim"
      role="menu"
      label="Caption safe area"
      onClose={onClose}
    >
      <div className="stage__menu-title">Caption safe area</div>
      {zones.map((z) => (
        <button
          key={z.id}
          type="button"
          role="menuitemradio"
          aria-checked={z.id === chosen.id}
          className="stage__menu-row"
          onClick={() => onChoose(z.id)}
        >
          <span className="stage__menu-text">
            <span className="stage__menu-label">{z.label}</span>
            <span className="stage__menu-note">{z.note}</span>
          </span>
          {z.id === chosen.id && <Icon name="check" size={14} />}
        </button>
      ))}
      <button type="button" className="btn btn--accent stage__menu-move" disabled={!hasMedia} onClick={onMove}>
        Move captions into safe area
      </button>
      <p className="stage__menu-hint">
        Platform overlays shift between app releases — treat this as a guide, not a guarantee.
      </p>
    </Popover>
  );
}

function pill(on: boolean, extra = ""): string {
  return ["stage__pill", on ? "stage__pill--on" : "", extra].filter(Boolean).join(" ");
}
