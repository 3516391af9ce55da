// Batch mode: the settings, outputs and transcript of a batch, its run store, and the page.
export * from "./batchSettings";
export * from "./outputs";
export * from "./transcript";
export * from "./batchStore";
export * from "./batchText";
export { BatchPage, type BatchPageProps } from "./BatchPage";
export { BatchScreen } from "./BatchScreen";
