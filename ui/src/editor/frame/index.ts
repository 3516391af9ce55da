// The editor's frame: top bar, steps and the side rail.
export {};
