// Checked by the type check only (tsc --noEmit, part of every interface build),
// never run: each @ts-expect-error line is a misuse of the command list that
// must fail to compile; a misuse that compiles makes its directive unused and
// fails the check.
import type { CommandCall, PlainWord } from "../lib/commands";
import { invoke, listen } from "./core";

declare const call: CommandCall;
declare const words: PlainWord[];
declare const bytes: Uint8Array;

export async function misuses(): Promise<void> {
  // Names
  // @ts-expect-error: a misspelt command
  await invoke("list_project", {});
  // @ts-expect-error: a shell facility is not a backend command for the stores
  await call("plugin:app|version", {});
  // @ts-expect-error: a misspelt event
  await listen("export-progres", () => {});

  // Answers
  // @ts-expect-error: list_projects answers a list, not text
  const listed: string = await invoke("list_projects");
  // @ts-expect-error: the export's job id is text
  const job: number = await call("export_stream_start", { videoPath: "a", outputPath: "b", fps: 30 });
  await listen("export-progress", (e) => {
    // @ts-expect-error: the progress payload has no such key
    void e.payload.progress;
  });

  // Arguments
  // @ts-expect-error: kept ranges travel as [start, end] pairs
  await call("export_stream_start", { videoPath: "a", outputPath: "b", fps: 30, keep: [{ start: 0, end: 1 }] });
  // @ts-expect-error: a required argument is missing
  await invoke("get_video_info", {});
  // @ts-expect-error: the argument is camelCase on the wire
  await invoke("capture_project_thumbnail", { id: "p", video_path: "/v.mp4", timeSeconds: 1 });
  // @ts-expect-error: an argument of the wrong type
  await invoke("get_video_filmstrip", { path: "/v.mp4", count: "48" });
  // @ts-expect-error: a command with arguments cannot be called without them
  await call("read_project");
  // @ts-expect-error: the frames travel as a raw body with the job's header
  await invoke("export_stream_frames", bytes);
  // @ts-expect-error: the frames' body is bytes, not named arguments
  await invoke("export_stream_frames", { job: "j" }, { headers: { "x-job": "j" } });

  // What is allowed, for contrast
  const projects = await call("list_projects");
  void projects[0]?.thumbnail_path;
  await call("translate_words", {
    words,
    llm: { provider: "groq", apiKey: "k", model: "m" },
    sourceLanguage: "auto",
    targetLanguage: "de",
  });
  await call("cancel_enhance", {});
  await invoke("export_stream_frames", bytes, { headers: { "x-job": "j", "x-enc": "deflate" } });
  await listen("enhance-progress", (e) => void (e.payload.slot ?? "preview"));
  void listed;
  void job;
}
