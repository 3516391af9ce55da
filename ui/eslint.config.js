// The interface's lint: `npm run lint` (scripts/test's interface stage runs it
// after the type check, which already reports unused names in the TypeScript;
// the rules here are the ones it cannot see.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";

// The habits the code keeps on purpose.
const shared = {
  // `catch {}` where a failure means "nothing to do".
  "no-empty": ["error", { allowEmptyCatch: true }],
  // A value set before a `try` whose `catch` sets it again reads as the fallback.
  "no-useless-assignment": "off",
  // Control characters are matched to be dropped from names and text.
  "no-control-regex": "off",
  // Classes listing joiners, variation selectors and skin-tone modifiers match
  // them one code point at a time, to strip them.
  "no-misleading-character-class": "off",
};

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      ...shared,
      // tsc's noUnusedLocals and noUnusedParameters report these (`_name` spares a parameter).
      "@typescript-eslint/no-unused-vars": "off",
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
    },
  },
  {
    // The real-window checks and the lint's own configuration: plain modules run by Node.
    files: ["**/*.{js,mjs}"],
    extends: [js.configs.recommended],
    languageOptions: { globals: { ...globals.node } },
    rules: {
      ...shared,
      // A check takes the whole harness and names what it uses; a failure
      // rethrown with more to say carries the first one's message.
      "no-unused-vars": ["error", { args: "none", varsIgnorePattern: "^_", ignoreRestSiblings: true }],
      "preserve-caught-error": "off",
    },
  },
);
