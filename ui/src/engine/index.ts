// The caption engine's public surface, shared by the preview and the export worker.
export * from "./types";
export * from "./curves";
export * from "./catalogues";
export * from "./renderers";
export * from "./layouts";
export * from "./geometry";
export { CaptionPainter, splitGraphemes, lineBox, wordGap } from "./painter";
export {
  quoteFamily,
  captionFamilyList,
  fontFamiliesFor,
  FALLBACK_FAMILIES,
  SCRIPT_FAMILIES,
  TEXT_FALLBACK_FAMILY,
  EMOJI_FAMILY,
} from "./fontFamilies";
export type { Ctx2D, Layer, LayerFactory, MeasureContext, TextMeasure, BackdropSource } from "./painter";
export { frameKey, hasBackdropBlur } from "./frameKey";
export { CAPTION_CANVAS, captionContext } from "./canvas2d";
export {
  CaptionFontLoader,
  captionFontChanges,
  onCaptionFontsChanged,
  cssString,
  fontSource,
  createFontFace,
} from "./fontLoader";
export type { FontInfo, FontListListener } from "./fontLoader";
export * from "./highlights";
export * from "./decorations";
