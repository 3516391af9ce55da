// The editor's side panels: media, captions (with the word menu) and script.
export {};
