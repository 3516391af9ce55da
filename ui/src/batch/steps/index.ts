// The batch page's steps, one a file: the six setting-up steps and the review.
export { StepCard, StepHeading } from "./StepParts";
export { FilesStep } from "./FilesStep";
export { TranscriptionStep } from "./TranscriptionStep";
export { CaptionsStep } from "./CaptionsStep";
export { SoundFrameStep } from "./SoundFrameStep";
export { OutputStep } from "./OutputStep";
export { PreviewStep } from "./PreviewStep";
export { ReviewStep } from "./ReviewStep";
