// The template gallery, saved templates and favourites.
export {};
