import { defineConfig } from "vite";

// The built interface is embedded into the executable; asset names carry a
// content tag so a new build never serves a stale cached file. The "profile"
// mode (`vite build --mode profile`, for bench/panel_renders.mjs only) builds
// against React's profiling build, whose Profiler callbacks run.
export default defineConfig(({ mode }) => ({
  base: "/",
  resolve: mode === "profile" ? { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] } : {},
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
