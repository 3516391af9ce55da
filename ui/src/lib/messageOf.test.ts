import { describe, expect, it } from "vitest";
import { failureText } from "./messageOf";

describe("failureText", () => {
  it("puts the lead-in before a message that lacks one, and never says it twice", () => {
    const cases: [string, unknown, (string | RegExp)[], string][] = [
      [
        "Download failed",
        "Download failed with status: 404 Not Found",
        ["Download error"],
        "Download failed with status: 404 Not Found",
      ],
      [
        "Download failed",
        "Download failed: Couldn't connect to server",
        ["Download error"],
        "Download failed: Couldn't connect to server",
      ],
      [
        "Download failed",
        "Download error: the connection closed after 10 of 20 bytes",
        ["Download error"],
        "Download error: the connection closed after 10 of 20 bytes",
      ],
      ["Download failed", "Unknown model: huge", ["Download error"], "Download failed: Unknown model: huge"],
      [
        "Translation failed",
        "The connection stalled: nothing arrived for 60 s. Check your connection and try again.",
        [],
        "Translation failed: The connection stalled: nothing arrived for 60 s. Check your connection and try again.",
      ],
      [
        "Transcription failed",
        new Error("Transcription failed: the audio is too long"),
        [],
        "Transcription failed: the audio is too long",
      ],
      [
        "Conversion failed",
        "Transliteration failed — OpenAI error (503 Service Unavailable): later",
        ["Transliteration failed"],
        "Transliteration failed — OpenAI error (503 Service Unavailable): later",
      ],
      [
        "Failed",
        "Audio extraction failed: ffmpeg said no",
        [/^[^:]*\bfailed\b/i],
        "Audio extraction failed: ffmpeg said no",
      ],
      ["Failed", "This file has no sound.", [/^[^:]*\bfailed\b/i], "Failed: This file has no sound."],
      // Only the opening counts: the same words later in the message are the message's own.
      [
        "Could not save the project",
        "No space left: Could not save the project",
        [],
        "Could not save the project: No space left: Could not save the project",
      ],
    ];
    for (const [leadIn, error, sameAs, shown] of cases) expect(failureText(leadIn, error, sameAs)).toBe(shown);
  });
});
