import { defineConfig, type Plugin } from "vite";

// The page asks for the interface's Latin Inter faces before the first screen
// is drawn (src/shell/interfaceFonts.ts); preloading them from index.html
// fetches them while the script is still being parsed.
function preloadInterfaceFaces(): Plugin {
  return {
    name: "morvela-preload-interface-faces",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        return Object.keys(ctx.bundle ?? {})
          .filter((file) => /^assets\/inter-latin-\d00-normal-[^/]+\.woff2$/.test(file))
          .sort()
          .map((file) => ({
            tag: "link",
            attrs: { rel: "preload", href: `/${file}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head" as const,
          }));
      },
    },
  };
}

// The built interface is embedded into the executable; asset names carry a
// content tag so a new build never serves a stale cached file. The "profile"
// mode (`vite build --mode profile`, for bench/panel_renders.mjs only) builds
// against React's profiling build, whose Profiler callbacks run.
export default defineConfig(({ mode }) => ({
  base: "/",
  resolve: mode === "profile" ? { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] } : {},
  plugins: [preloadInterfaceFaces()],
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  worker: { format: "es" },
  test: {
    globals: true,
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "test/**/*.test.ts"],
    passWithNoTests: true,
  },
}));
