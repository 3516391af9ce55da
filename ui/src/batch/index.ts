// Batch mode: the screen and the store of one batch run.
export {};
