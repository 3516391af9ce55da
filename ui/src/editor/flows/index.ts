// The editor's long operations, as plain functions over the editor store and a passed-in command call: transcription, language runs, voice clean-up, cuts, export start.
export {};
