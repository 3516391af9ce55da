// A chat-completion stand-in on loopback for the translation and
// romanisation checks, set up before the application starts (it reads the
// provider hosts once). It answers by the prompt it is sent, as a provider
// would: sentence lines for the segmentation, numbered translations, and
// numbered romanised items; and it counts every request by kind.
//   mode "ok"       every answer complete
//   mode "fail"     500 with a provider error message
//   mode "partial"  romanisation answers leave out every second item
import http from "node:http";

const SEGMENT = "Format the transcript into natural";
const TRANSLATOR = "You are a professional translator";
const ARABIC = {
  hello: "مرحبا",
  world: "عالم",
  how: "كيف",
  are: "أنت",
  you: "أنت",
  good: "جيد",
  morning: "صباح",
  friends: "أصدقاء",
};
const ROMAN = { नमस्ते: "namaste", दोस्तों: "doston", आज: "aaj", हम: "hum", चलते: "chalte", हैं: "hain" };

/** The numbered items "N. text" of a prompt, in order. */
function numbered(text) {
  const out = [];
  for (const line of text.split("\n")) {
    const m = /^(\d+)\. (.*)$/.exec(line.trim());
    if (m) out.push({ n: Number(m[1]), text: m[2] });
  }
  return out;
}

const bare = (word) => word.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

export async function startChatHarness(env) {
  const harness = { mode: "ok", requests: { segment: 0, translate: 0, transliterate: 0, other: 0 }, auth: [] };
  const reply = (res, content) => {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ choices: [{ message: { content } }] }));
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      let messages = [];
      try {
        messages = JSON.parse(Buffer.concat(chunks).toString("utf8")).messages ?? [];
      } catch {}
      const system = messages.find((m) => m.role === "system")?.content ?? "";
      const user = messages.filter((m) => m.role === "user").pop()?.content ?? "";
      const kind = system.startsWith(SEGMENT)
        ? "segment"
        : system.startsWith(TRANSLATOR)
          ? "translate"
          : user.startsWith("Transliterate")
            ? "transliterate"
            : "other";
      harness.requests[kind] += 1;
      harness.auth.push(req.headers.authorization ?? "");
      if (harness.mode === "fail") {
        res.writeHead(500, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ error: { message: "The model is overloaded" } }));
        return;
      }
      if (kind === "segment") {
        // One sentence a line, cut after the words that end one.
        return reply(res, user.replace(/([.!?])\s+/g, "$1\n"));
      }
      if (kind === "translate") {
        const lines = numbered(user).map(
          (item) =>
            `${item.n}. ${item.text
              .split(/\s+/)
              .map((w) => ARABIC[bare(w)] ?? "نص")
              .join(" ")}`,
        );
        return reply(res, lines.join("\n"));
      }
      if (kind === "transliterate") {
        const items = numbered(user.slice(user.indexOf("Input:")));
        const kept = harness.mode === "partial" ? items.filter((_, i) => i % 2 === 0) : items;
        return reply(res, kept.map((item) => `${item.n}. ${ROMAN[item.text] ?? "roman"}`).join("\n"));
      }
      reply(res, "");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  env.MORVELA_GROQ_HOST = `${url}/`;
  env.MORVELA_OPENAI_HOST = url;
  env.MORVELA_GEMINI_HOST = url;
  harness.total = () => Object.values(harness.requests).reduce((a, b) => a + b, 0);
  harness.reset = () => {
    harness.mode = "ok";
    for (const k of Object.keys(harness.requests)) harness.requests[k] = 0;
    harness.auth.length = 0;
  };
  harness.close = () => new Promise((resolve) => server.close(resolve));
  return harness;
}
