// The preview stage: the video with the captions drawn over it, and the platform safe zones.
export {};
