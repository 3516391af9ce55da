// The style inspector: every field of a caption style, for the video or for one caption.
export {};
