// A minimal W3C WebDriver client for WebKitWebDriver, and the bounded waits
// the real-window tests and benchmarks share.

import net from "node:net";

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

export class Driver {
  constructor(base, app) {
    this.base = base;
    this.app = app;
    this.session = null;
  }
  async call(method, url, body, timeoutMs = 30000) {
    const res = await fetch(this.base + url, {
      method,
      headers: body ? { "Content-Type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error(`${method} ${url}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }
  async start() {
    const value = await this.call(
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            browserName: "Morvela",
            "webkitgtk:browserOptions": { binary: this.app, args: ["--automation"] },
          },
        },
      },
      60000,
    );
    this.session = value.sessionId;
    await this.call("POST", `/session/${this.session}/timeouts`, { script: 20000, pageLoad: 20000 });
  }
  s(url) {
    return `/session/${this.session}${url}`;
  }
  // Runs `body` (an async function's text taking `args`) in the page.
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      (async (...args) => { ${body} })(...args).then(
        (value) => done({ ok: value === undefined ? null : value }),
        (error) => done({ error: typeof error === "string" ? error : String(error && error.message || error), kind: typeof error }));`;
    return this.call("POST", this.s("/execute/async"), { script, args }, 30000);
  }
  async value(body, ...args) {
    const r = await this.run(body, ...args);
    if ("error" in r) throw new Error(`page error: ${r.error}`);
    return r.ok;
  }
  async stop() {
    if (this.session) await this.call("DELETE", this.s(""), undefined, 15000).catch(() => {});
    this.session = null;
  }
}

export async function waitFor(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last}` : ""}`);
}
