// Real-window checks of the window and the bridge: size limits, commands and
// their failures, events, raw bodies, the file scope, local media through the
// media server, and local storage kept over a restart. These exercise the
// bridge's own operations from page scripts; no person's input is involved.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

function makeVideo(file) {
  const r = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x240:rate=30:duration=4",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=4",
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-shortest",
      "-movflags",
      "+faststart",
      file,
    ],
    { timeout: 60000 },
  );
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

function fnv1a(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

export default async function windowChecks({ driver, check, assert, equal, waitFor, restart, root, home }) {
  await check("window opens at 1400×900", async () => {
    const rect = await driver.call("GET", driver.s("/window/rect"));
    equal([rect.width, rect.height], [1400, 900], "window size");
    const inner = await driver.value(`return [window.innerWidth, window.innerHeight];`);
    equal(inner, [1400, 900], "page size");
    const title = await driver.call("GET", driver.s("/title"));
    equal(title, "Morvela", "page title");
  });

  await check("window refuses to shrink below 1200×800", async () => {
    await driver.call("POST", driver.s("/window/rect"), { width: 900, height: 600 }).catch(() => {});
    const rect = await waitFor(
      "the resize to settle",
      async () => {
        const r = await driver.call("GET", driver.s("/window/rect"));
        return r.width !== 1400 || r.height !== 900 ? r : null;
      },
      3000,
    ).catch(() => driver.call("GET", driver.s("/window/rect")));
    assert(rect.width >= 1200 && rect.height >= 800, `window shrank to ${rect.width}×${rect.height}`);
    await driver.call("POST", driver.s("/window/rect"), { width: 1300, height: 850 }).catch(() => {});
    const grown = await driver.call("GET", driver.s("/window/rect"));
    equal([grown.width, grown.height], [1300, 850], "window size within the range");
  });

  await check("a command resolves and failures reject with the exact message", async () => {
    const r = await driver.run(`
      const b = window.morvelaBridge;
      const out = {};
      out.cancel = await b.invoke("cancel_enhance", {});
      const rejects = async (p) => { try { await p; return "resolved"; } catch (e) { return [typeof e, e]; } };
      out.unknown = await rejects(b.invoke("nope", {}));
      out.capitals = await rejects(b.invoke("Cancel_Enhance", {}));
      out.badArg = await rejects(b.invoke("cancel_enhance", { slot: 5 }));
      out.bytes = await rejects(b.invoke("cancel_enhance", new Uint8Array([1, 2, 3])));
      out.notOffered = await rejects(b.invoke("plugin:fs|read_text_file", { path: "/etc/passwd" }));
      out.version = await b.appVersion();
      return out;`);
    assert(!("error" in r), `page error: ${r.error}`);
    const v = r.ok;
    equal(v.cancel, null, "cancel_enhance answer");
    equal(v.unknown, ["string", "Command nope not found"], "unknown command");
    equal(v.capitals, ["string", "Command Cancel_Enhance not found"], "name with other capitals");
    equal(
      v.badArg,
      ["string", "invalid args `slot` for command `cancel_enhance`: invalid type: integer `5`, expected a string"],
      "wrong argument type",
    );
    equal(
      v.bytes,
      [
        "string",
        "invalid args `slot` for command `cancel_enhance`: command cancel_enhance expected a value for key slot but the IPC call used a bytes payload",
      ],
      "bytes payload",
    );
    equal(v.notOffered, ["string", "Command plugin:fs|read_text_file not found"], "facility not offered");
    equal(v.version, "0.2.0", "application version");
  });

  await check("an event sent by the backend reaches the page, and stops after unlisten", async () => {
    const v = await driver.value(`
      const b = window.morvelaBridge;
      const seen = [];
      const end = await b.listen("export-progress", (e) => seen.push(e.payload));
      const emit = (payload) => b.invoke("plugin:automation|emit", { event: "export-progress", payload });
      await emit({ percent: 12.5, current_time: 1.0, total_duration: 8.0 });
      const t0 = Date.now();
      while (seen.length < 1 && Date.now() - t0 < 5000) await new Promise((r) => setTimeout(r, 20));
      end();
      await new Promise((r) => setTimeout(r, 100));
      await emit({ percent: 50 });
      await new Promise((r) => setTimeout(r, 300));
      return seen;`);
    equal(v.length, 1, "events seen");
    equal([v[0].percent, v[0].current_time, v[0].total_duration], [12.5, 1.0, 8.0], "event payload");
  });

  const dir = path.join(home, "out dir é");
  fs.mkdirSync(dir, { recursive: true });
  await check("a 4 MiB raw body with headers arrives byte-exact", async () => {
    const target = path.join(dir, "subtitles ✓.srt");
    const v = await driver.value(
      `
      const [target] = args;
      const parts = [];
      let x = 12345;
      const alphabet = "abcdefghij KLMNOP\\n0123456789é字🎬\\u00a0-,.";
      const chars = Array.from(alphabet);
      let bytes = 0;
      while (bytes < 4 * 1024 * 1024) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        const c = chars[x % chars.length];
        parts.push(c);
        bytes += new TextEncoder().encode(c).length;
      }
      const text = parts.join("");
      const enc = new TextEncoder().encode(text);
      let h = 0x811c9dc5;
      for (const b of enc) { h ^= b; h = Math.imul(h, 0x01000193) >>> 0; }
      await window.morvelaBridge.writeTextToFile(target, text);
      const exists = await window.morvelaBridge.pathExists(target);
      return { size: enc.length, hash: h, exists };`,
      target,
    );
    const disk = fs.readFileSync(target);
    assert(v.size >= 4 * 1024 * 1024, `body too small: ${v.size}`);
    equal(disk.length, v.size, "file size");
    equal(fnv1a(disk), v.hash, "file content hash");
    equal(v.exists, true, "pathExists after writing");
  });

  await check("file writes stay inside the scope, after resolving '..' and links", async () => {
    const outside = path.join(root, "outside");
    fs.mkdirSync(outside, { recursive: true });
    fs.symlinkSync(outside, path.join(home, "link-out"));
    const v = await driver.value(
      `
      const b = window.morvelaBridge;
      const rejects = async (p) => { try { await p; return "resolved"; } catch (e) { return e; } };
      const [home, outside] = args;
      return {
        dotdot: await rejects(b.writeTextToFile(home + "/../outside/a.txt", "x")),
        link: await rejects(b.writeTextToFile(home + "/link-out/b.txt", "x")),
        url: await rejects(b.writeTextToFile(new URL("https://example.com/c.txt"), "x")),
        fileUrl: await rejects(b.writeTextToFile(new URL("file://" + home + "/d%20e.txt"), "ok")),
        existsOutside: await rejects(b.pathExists(outside)),
        existsMissing: await b.pathExists(home + "/missing.txt"),
      };`,
      home,
      outside,
    );
    assert(String(v.dotdot).startsWith("forbidden path"), `'..' escape: ${v.dotdot}`);
    assert(String(v.link).startsWith("forbidden path"), `link escape: ${v.link}`);
    equal(v.url, "Must be a file URL.", "non-file URL");
    equal(v.fileUrl, "resolved", "file URL write");
    equal(fs.readFileSync(path.join(home, "d e.txt"), "utf8"), "ok", "file URL target");
    assert(String(v.existsOutside).startsWith("forbidden path"), `exists outside: ${v.existsOutside}`);
    equal(v.existsMissing, false, "pathExists of a missing file");
    assert(
      !fs.existsSync(path.join(outside, "a.txt")) && !fs.existsSync(path.join(outside, "b.txt")),
      "nothing written outside",
    );
  });

  const video = path.join(root, "clip with space.mp4");
  makeVideo(video);
  await check("a local H.264/AAC video plays and seeks through convertFileSrc", async () => {
    const v = await driver.value(
      `
      const [file] = args;
      const video = document.createElement("video");
      video.muted = true;
      video.crossOrigin = "anonymous";
      document.body.appendChild(video);
      const waitEvent = (name, ms) => new Promise((resolve, reject) => {
        const t = setTimeout(() => reject("timed out waiting for " + name + " (error " + (video.error && video.error.code) + ")"), ms);
        video.addEventListener(name, () => { clearTimeout(t); resolve(); }, { once: true });
        video.addEventListener("error", () => { clearTimeout(t); reject("media error " + (video.error && video.error.code)); }, { once: true });
      });
      video.src = window.morvelaBridge.convertFileSrc(file);
      await waitEvent("loadedmetadata", 10000);
      const info = { width: video.videoWidth, height: video.videoHeight, duration: video.duration };
      await video.play();
      const t0 = Date.now();
      while (video.currentTime <= 0.2 && Date.now() - t0 < 10000) await new Promise((r) => setTimeout(r, 50));
      info.played = video.currentTime;
      video.pause();
      const seeked = waitEvent("seeked", 10000);
      video.currentTime = 3.0;
      await seeked;
      info.seekedTo = video.currentTime;
      const canvas = document.createElement("canvas");
      canvas.width = 32; canvas.height = 24;
      const ctx = canvas.getContext("2d");
      ctx.drawImage(video, 0, 0, 32, 24);
      try { ctx.getImageData(0, 0, 1, 1); info.canvasReadable = true; } catch (e) { info.canvasReadable = String(e); }
      video.remove();
      return info;`,
      video,
    );
    equal([v.width, v.height], [320, 240], "video size");
    assert(Math.abs(v.duration - 4) < 0.2, `duration ${v.duration}`);
    assert(v.played > 0.2, `playback did not advance: ${v.played}`);
    assert(Math.abs(v.seekedTo - 3.0) < 0.1, `seek landed at ${v.seekedTo}`);
    equal(v.canvasReadable, true, "canvas read of the video");
  });

  await check("the media server refuses requests without the token", async () => {
    const base = await driver.value(`return window.__MORVELA__.mediaBase;`);
    const m = /^http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]{64})$/.exec(base);
    assert(m, `media base ${base}`);
    const origin = `http://127.0.0.1:${m[1]}`;
    const encoded = video.split("/").map(encodeURIComponent).join("/");
    const get = (url, headers) => fetch(url, { headers, signal: AbortSignal.timeout(5000) });
    const noToken = await get(origin + encoded);
    assert(noToken.status === 403, `no token: ${noToken.status}`);
    const wrong = await get(`${origin}/${"0".repeat(64)}${encoded}`);
    assert(wrong.status === 403, `wrong token: ${wrong.status}`);
    const ok = await get(base + encoded, { Range: "bytes=0-99", Origin: "morvela://app" });
    equal(ok.status, 206, "range request");
    equal((await ok.arrayBuffer()).byteLength, 100, "range length");
    equal(ok.headers.get("access-control-allow-origin"), "morvela://app", "allow-origin for the app");
    const foreign = await get(base + encoded, { Origin: "http://evil.example" });
    equal(foreign.headers.get("access-control-allow-origin"), null, "allow-origin for another origin");
    await foreign.arrayBuffer();
    const folder = await get(base + dir.split("/").map(encodeURIComponent).join("/"));
    equal(folder.status, 404, "a folder is not served");
    const head = await fetch(base + encoded, { method: "HEAD", signal: AbortSignal.timeout(5000) });
    equal(
      [head.status, head.headers.get("content-length"), head.headers.get("content-type")],
      [200, String(fs.statSync(video).size), "video/mp4"],
      "HEAD answer",
    );
    const post = await fetch(base + encoded, { method: "POST", body: "x", signal: AbortSignal.timeout(5000) });
    equal(post.status, 405, "POST refused");
  });

  await check("local storage survives a restart", async () => {
    await driver.value(`localStorage.setItem("morvela_e2e", "kept"); return null;`);
    await restart();
    equal(await driver.value(`return localStorage.getItem("morvela_e2e");`), "kept", "stored value");
  });
}
