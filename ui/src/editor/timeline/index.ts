// The timeline and its media tracks.
export {};
