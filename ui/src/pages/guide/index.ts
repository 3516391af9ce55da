// The first-run guide.
export {};
