// The translation client: language runs over a passed-in command call, no React and no bridge.
export * from "./client";
