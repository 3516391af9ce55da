import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { textCleanupOptions } from "../model/textCleanup";
import { CaptionPainter } from "../engine/painter";
import { FakeContext } from "../../test/canvasFakes";
import { style, w } from "../../test/subtitleFakes";
import type { CaptionStyle } from "../style/captionStyle";
import {
  assColour,
  assFontName,
  assTime,
  karaokeTimes,
  srtTime,
  subtitleCues,
  writeAss,
  writeSrt,
  writeSubtitleFile,
  writeTranscript,
  writeVtt,
} from "./writers";

const opts = (patch: Partial<CaptionStyle> = {}) => textCleanupOptions(style(patch));

const WORDS = [
  w("Hello", 0, 0.5),
  w("big", 0.5, 1),
  w("world!", 1, 1.6),
  w("A<b>&c", 2, 2.5),
  w("next", 2.5, 3, { row_break: true }),
];

describe("times", () => {
  it.each([
    [0, "00:00:00,000", "0:00:00.00"],
    [59.9996, "00:01:00,000", "0:01:00.00"],
    [3725.456, "01:02:05,456", "1:02:05.46"],
    [-3, "00:00:00,000", "0:00:00.00"],
  ])("%d s", (t, srt, ass) => {
    expect(srtTime(t)).toBe(srt);
    expect(assTime(t)).toBe(ass);
  });
});

describe("SRT", () => {
  it("writes numbered cues with row breaks as line breaks", () => {
    expect(writeSrt(WORDS, 3, opts())).toBe(
      [
        "1",
        "00:00:00,000 --> 00:00:01,600",
        "Hello big world!",
        "",
        "2",
        "00:00:02,000 --> 00:00:03,000",
        "A<b>&c",
        "next",
        "",
      ].join("\n"),
    );
    expect(writeSrt([], 3, opts())).toBe("");
  });

  it("skips a caption cleaned to nothing without a gap in numbering, and close gaps still reach it", () => {
    const words = [w("one", 0, 1), w("-", 1.5, 2), w("two", 2.5, 3)];
    const text = writeSrt(words, 1, opts({ hide_punctuation: true, close_gaps: true }));
    expect(text).toBe(
      ["1", "00:00:00,000 --> 00:00:01,499", "one", "", "2", "00:00:02,500 --> 00:00:03,000", "two", ""].join("\n"),
    );
  });

  it("keeps a zero-length caption zero-length, while cues raise it by 10 ms", () => {
    const words = [w("blip", 4, 4)];
    expect(writeSrt(words, 3, opts())).toContain("00:00:04,000 --> 00:00:04,000");
    expect(subtitleCues(words, 3, opts())[0].end).toBeCloseTo(4.01, 10);
    expect(writeVtt(words, style(), opts())).toContain("00:00:04.000 --> 00:00:04.010");
  });
});

describe("WebVTT", () => {
  it("escapes markup and writes the whole-video position", () => {
    expect(writeVtt(WORDS, style({ y: 72.4, x: 50 }), opts())).toBe(
      [
        "WEBVTT",
        "",
        "1",
        "00:00:00.000 --> 00:00:01.600 line:72%",
        "Hello big world!",
        "",
        "2",
        "00:00:02.000 --> 00:00:03.000 line:72%",
        "A&lt;b&gt;&amp;c",
        "next",
        "",
      ].join("\n"),
    );
  });

  it.each([
    ["top", " line:5%"],
    ["center", " line:50%"],
    ["bottom", ""],
  ] as const)("position %s", (position, setting) => {
    const text = writeVtt([w("a", 0, 1)], style({ position }), opts());
    expect(text.split("\n")[3]).toBe(`00:00:00.000 --> 00:00:01.000${setting}`);
  });
});

describe("ASS", () => {
  it.each([
    ["#FF8800", 1, "&H000088FF"],
    ["#FF8800", 0.5, "&H800088FF"],
    // not a CSS colour, so white, as the preview draws it
    ["ff000080", 1, "&H00FFFFFF"],
    ["#abc", 1, "&H00CCBBAA"],
    ["rgba(0,0,0,0.7)", 1, "&H4D000000"],
    ["rgba(255,255,255,0.85)", 1, "&H26FFFFFF"],
    ["rgba(0, 0, 0, 0.5)", 0.5, "&HBF000000"],
    ["rgb(255 136 0 / 50%)", 1, "&H800088FF"],
    ["#FF880080", 1, "&H7F0088FF"],
    ["#FF880080", 0.5, "&HBF0088FF"],
    ["#ff8800ff", 1, "&H000088FF"],
    ["FF8800", 1, "&H00FFFFFF"],
    ["#FF8800801", 1, "&H00FFFFFF"],
    ["red", 1, "&H000000FF"],
    ["hsl(30, 100%, 50%)", 0.5, "&H800080FF"],
    ["transparent", 1, "&HFF000000"],
  ])("colour %s at opacity %d is %s: alpha, blue, green, red", (colour, opacity, ass) => {
    expect(assColour(colour, opacity)).toBe(ass);
  });

  it("a see-through text colour gives every colour change of its line an alpha", () => {
    const words = [w("so", 0, 0.5), w("good", 0.5, 1.0)];
    const s = style({ font_color: "rgba(255,255,255,0.85)", highlight_color: "#FFFFFF" });
    const text = writeAss(words, s, { width: 1920, height: 1080 }, opts(s));
    expect(text).toContain("Style: Morvela,Arial,70,&H26FFFFFF,&H26FFFFFF,&H00000000,");
    expect(text).toContain(
      "{\\fs70\\fnArial\\1c&HFFFFFF&\\1a&H26&\\i0\\b1" +
        "\\t(0,1,\\1c&HFFFFFF&\\1a&H00&)\\t(500,501,\\1c&HFFFFFF&\\1a&H26&)\\k50}so ",
    );
  });

  it("font names cannot break out of an override block or the Style line", () => {
    expect(assFontName("Evil}{\\b1},Font")).toBe("Evil)(/b1) Font");
    expect(assFontName("")).toBe("Arial");
    const text = writeAss([w("hi", 0, 1)], style({ font_name: "A,B{\\x}" }), { width: 1920, height: 1080 }, opts());
    expect(text).toContain("Style: Morvela,A B(/x),70,");
    expect(text).toContain("\\fnA B(/x)\\1c");
  });

  it("writes the whole file for a small caption", () => {
    const words = [w("so", 0.2, 0.5), w("good", 0.5, 1.0)];
    const text = writeAss(words, style({ highlight_current_word: true }), { width: 1920, height: 1080 }, opts());
    expect(text).toBe(
      [
        "[Script Info]",
        "; Made with Morvela",
        "ScriptType: v4.00+",
        "PlayResX: 1920",
        "PlayResY: 1080",
        "ScaledBorderAndShadow: yes",
        "WrapStyle: 2",
        "YCbCr Matrix: TV.709",
        "",
        "[V4+ Styles]",
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
        "Style: Morvela,Arial,70,&H00FFFFFF,&H00FFFFFF,&H00000000,&HFF000000,-1,0,0,0,100,100,0,0,1,3,0,5,0,0,0,1",
        "",
        "[Events]",
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
        "Dialogue: 0,0:00:00.20,0:00:01.00,Morvela,,0,0,0,,{\\an5\\pos(960,1010)}" +
          "{\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\t(0,1,\\1c&H0000FFFF)\\t(300,301,\\1c&H00FFFFFF)\\k30}so " +
          "{\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\t(300,301,\\1c&H0000FFFF)\\t(800,801,\\1c&H00FFFFFF)\\k50}good",
        "",
      ].join("\n"),
    );
  });

  it("the box style line, roles, rows and lead-in", () => {
    const words = [
      w("—", 0, 0.4),
      w("I", 0.4, 0.6),
      w("absolutely", 0.6, 1.2),
      w("lo{v}e", 1.2, 1.5, { row_break: true }),
    ];
    const s = style({
      caption_bg_opacity: 0.6,
      caption_layout: "hero_stack",
      hero_color: "#FF8800",
      hero_font: "Bebas Neue",
      highlight_current_word: false,
      words_per_caption: 4,
      hide_punctuation: true,
    });
    const text = writeAss(words, s, { width: 1080, height: 1920 }, opts(s));
    expect(text).toContain(
      "Style: Morvela,Arial,70,&H00FFFFFF,&H00FFFFFF,&H66000000,&HFF000000,-1,0,0,0,100,100,0,0,3,13,0,5,0,0,0,1",
    );
    const dialogue = text.split("\n").find((l) => l.startsWith("Dialogue:"))!;
    // with a row break the rows follow the breaks: 'I absolutely' / 'lo{v}e', the hero keeps its face
    const body = dialogue
      .slice(dialogue.indexOf(",,") + 2)
      .split(",,")
      .pop()!;
    expect(body).toBe(
      "{\\an5\\pos(540,1801)}{\\k40}" +
        "{\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\k20}I " +
        "{\\fs112\\fnBebas Neue\\1c&H000088FF\\i0\\b1\\k60}absolutely\\N" +
        "{\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\k30}lo(v)e",
    );
  });
});

describe("ASS right to left", () => {
  it("finds the base direction from the text and keeps the words in spoken order, each after a right-to-left mark", () => {
    const words = [w("שלום", 0, 0.4), w("לכם", 0.4, 1)];
    const s = style({ rtl: true, highlight_current_word: false });
    const text = writeAss(words, s, { width: 1920, height: 1080 }, opts(s));
    expect(text).toContain("&HFF000000,-1,0,0,0,100,100,0,0,1,3,0,5,0,0,0,-1\n");
    expect(text).toContain(
      "{\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\k40}\u200Fשלום {\\fs70\\fnArial\\1c&H00FFFFFF\\i0\\b1\\k60}\u200Fלכם\n",
    );
  });
});

describe("ASS karaoke in a caption shown in stretches", () => {
  const seconds = (t: string) => {
    const [h, m, sec] = t.split(":").map(Number);
    return h * 3600 + m * 60 + sec;
  };
  /** Each event's start, and each of its words with the time its "\k" tags reach it, on the file's clock. */
  const karaoke = (text: string) =>
    text
      .split("\n")
      .filter((l) => l.startsWith("Dialogue:"))
      .map((line) => {
        const start = seconds(line.split(",")[1]);
        let at = start;
        const reached: [string, number][] = [];
        for (const [, tags, word] of line.matchAll(/\{([^}]*)\}([^{]*)/g)) {
          const k = /\\k(\d+)/.exec(tags);
          if (!k) continue;
          if (word.trim()) reached.push([word.trim(), at]);
          at += Number(k[1]) / 100;
        }
        return { start, reached };
      });

  it.each([
    [
      "the outer caption resumes after the inner one, its earlier words spoken",
      [w("one", 0, 1), w("two", 1, 3.5), w("six", 3.5, 5), w("in", 1.5, 2.9, { line_start: true })],
      3,
    ],
    ["a caption that starts before 0", [w("one", -0.5, 0), w("two", 0, 0.5), w("six", 0.6, 1.2)], 1],
    [
      "a caption shown from inside its first word",
      [w("red", 2, 3), w("sky", 3, 3.8), w("one", 0, 1, { line_start: true }), w("two", 1, 2.5)],
      2,
    ],
  ])("%s: each word is reached at its own time, at once when spoken before", (_name, words, events) => {
    const text = writeAss(words, style({ words_per_caption: 3 }), { width: 1920, height: 1080 }, opts());
    const found = karaoke(text);
    expect(found).toHaveLength(events);
    for (const { start, reached } of found) {
      for (const [t, at] of reached) {
        const word = words.find((x) => x.text === t)!;
        expect(at).toBeCloseTo(Math.max(word.start, start), 2);
      }
    }
  });
});

describe("ASS karaoke on the event's centisecond grid", () => {
  it.each([
    // starts, the cue's end, the event's start: the lead-in and each word's "\k"
    ["each word reaches the next one's rounded place", [1.003, 1.239, 1.475], 1.711, 1.003, 0, [24, 24, 23]],
    ["a lead-in counts on the same grid", [1.504, 1.9], 2.2, 1.006, 49, [40, 30]],
    ["two words in one centisecond: one, and one less after", [0, 0.102, 0.104, 0.3], 0.5, 0, 0, [10, 1, 19, 20]],
    [
      "three in one centisecond: the debt is paid back when it can be",
      [0, 0.001, 0.002, 0.05],
      0.1,
      0,
      0,
      [1, 1, 3, 5],
    ],
    ["words spoken before the event keep 0", [1, 2, 3.5], 5, 2.9, 0, [0, 60, 150]],
  ])("%s", (_name, starts, end, base, leadIn, karaoke) => {
    expect(karaokeTimes(starts, end, base)).toEqual({ leadIn, karaoke });
  });

  it("a long caption of millisecond times never drifts from the grid", () => {
    const starts = Array.from({ length: 10 }, (_, k) => 0.007 + 0.2357 * k);
    const { karaoke } = karaokeTimes(starts, 2.5, starts[0]);
    let sum = 0;
    karaoke.forEach((k, i) => {
      expect(Math.abs(sum / 100 - (starts[i] - 0.01))).toBeLessThanOrEqual(0.005 + 1e-9);
      sum += k;
    });
  });
});

describe("ASS rows", () => {
  it("rows are split as the video shows them, even when a clean-up shortens a word", () => {
    const words = [w("Hey!!!!!!!!", 0, 0.3), w("you", 0.3, 0.6), w("there", 0.6, 1)];
    const s = style({ caption_layout: "balanced_two", hide_punctuation: true, highlight_current_word: false });
    const painter = new CaptionPainter(new FakeContext());
    painter.setWords(words);
    painter.setStyle(s);
    const frame = painter.compose(0.5, { w: 1920, h: 1080 })!;
    const shown: string[][] = [];
    for (const u of frame.units) (shown[u.unit.line] ??= []).push(u.unit.text);
    const dialogue = writeAss(words, s, { width: 1920, height: 1080 }, opts(s))
      .split("\n")
      .find((l) => l.startsWith("Dialogue:"))!;
    const rows = dialogue
      .replace(/\{[^}]*\}/g, "")
      .split(",,")
      .pop()!
      .split("\\N")
      .map((r) => r.split(" "));
    expect(rows).toEqual(shown);
    expect(rows).toEqual([["Hey"], ["you", "there"]]);
  });
});

describe("transcript", () => {
  it("starts a paragraph at a 1.5 s pause and masks swear words only", () => {
    const words = [w("Well,", 0, 0.5), w("shit.", 0.5, 1), w("Then", 2.5, 3), w("🙂", 3, 3.2)];
    expect(writeTranscript(words, opts({ mask_profanity: true, hide_emojis: true, hide_punctuation: true }))).toBe(
      "Well, s**t.\n\nThen 🙂\n",
    );
  });

  it("long paragraphs break only after a sentence end", () => {
    const many = Array.from({ length: 130 }, (_, i) => w("word", i, i + 0.9));
    expect(writeTranscript(many, opts()).split("\n\n")).toHaveLength(1);
    const ended = many.map((x, i) => (i === 124 ? { ...x, text: "end.”" } : x));
    const paras = writeTranscript(ended, opts()).split("\n\n");
    expect(paras).toHaveLength(2);
    expect(paras[0].split(" ")).toHaveLength(125);
  });
});

const hasFfmpeg = spawnSync("ffmpeg", ["-version"]).status === 0;

describe.skipIf(!hasFfmpeg)("files read back by ffmpeg", () => {
  it.each(["srt", "vtt", "ass"])(
    "%s",
    (format) => {
      const dir = mkdtempSync(join(tmpdir(), "morvela-subs-"));
      try {
        const file = join(dir, `subs.${format}`);
        const s = style({ caption_layout: "hero_accent", caption_bg_opacity: 0.5, words_per_caption: 4 });
        writeFileSync(file, writeSubtitleFile(format, WORDS, s, { width: 1920, height: 1080 }));
        // ffmpeg 5.1 needs the subtitle stream mapped and encoded to accept a null output
        const r = spawnSync("ffmpeg", ["-v", "error", "-i", file, "-map", "0:s", "-c:s", "ass", "-f", "null", "-"], {
          encoding: "utf8",
        });
        expect(r.stderr).toBe("");
        expect(r.status).toBe(0);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
    60_000,
  );
});
