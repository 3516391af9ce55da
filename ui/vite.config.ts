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
// content tag so a new build never serves a stale cached file. The screens
// after the first (src/app/routes.ts) are script chunks of their own, but the
// style sheet stays one file, linked from the page as before: every rule is
// there from the first paint (the guide draws with classes the settings page
// defines), and no rule waits for its screen's chunk. The "profile"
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
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        assetFileNames: (asset) =>
          asset.names.includes("style.css") ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  worker: { format: "es" },
  test: {
    globals: true,
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "test/**/*.test.ts"],
    passWithNoTests: true,
    // Whole pages rendered in jsdom (the batch page, the editor) spend most of
    // their time in role queries; on a loaded two-core machine one such test
    // takes several seconds, past the 5 s default, with nothing wrong.
    testTimeout: 20_000,
  },
}));
