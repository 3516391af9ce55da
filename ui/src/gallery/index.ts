// The template gallery, saved templates and favourites.
export { TemplateGallery, type TemplateGalleryProps, type ApplyTarget } from "./TemplateGallery";
export { TemplateCard, type TemplateCardProps } from "./TemplateCard";
export { GalleryStore } from "./galleryStore";
export {
  allTemplates,
  deleteSavedTemplate,
  loadSavedTemplates,
  presetStyleOf,
  saveTemplate,
  storeSavedTemplates,
} from "./savedTemplates";
export { useFavourites } from "./useFavourites";
