// What the shell's --automation mode adds to the page, and nothing outside it:
// the bridge and the shell's services on the window for the real-window tests,
// and the component test page at "#/test/<Component>" with its host as
// `window.__host`.
import { useEffect, useState } from "react";
import * as bridge from "../../bridge";
import * as exporting from "../../export";
import { defaultCaptionStyle } from "../../style/captionStyle";
import { loadCaptionFonts } from "../../fonts/captionFonts";
import { AppStack } from "../AppStack";
import { AutomationHooks } from "../AutomationHooks";
import { exporterDeps } from "../../shell/exportBackend";
import { testComponents } from "./components";
import { TestHost } from "./host";
import { TestPage } from "./TestPage";

declare global {
  interface Window {
    morvelaBridge?: typeof bridge;
    /** The export pieces as the app carries them, its worker asset included. */
    morvelaExport?: typeof exporting & {
      exporterDeps: typeof exporterDeps;
      defaultCaptionStyle: typeof defaultCaptionStyle;
    };
    __host?: TestHost & {
      mountComponent(name: string, props?: Record<string, unknown>): Promise<void>;
      fontsLoaded: boolean;
      components: string[];
    };
  }
}

const TEST_ROUTE = "#/test/";

function testComponentOf(hash: string): string | null {
  return hash.startsWith(TEST_ROUTE) ? decodeURIComponent(hash.slice(TEST_ROUTE.length)) : null;
}

function AutomationRoot({ host }: { host: TestHost }) {
  const [testing, setTesting] = useState(() => testComponentOf(location.hash) !== null);
  useEffect(() => {
    const follow = () => {
      const name = testComponentOf(location.hash);
      setTesting(name !== null);
      if (name !== null && name !== host.state.component) host.show(name);
    };
    follow();
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, [host]);
  return (
    <AppStack view={testing ? <TestPage host={host} /> : undefined}>
      <AutomationHooks />
    </AppStack>
  );
}

export function automationRoot() {
  window.morvelaBridge = bridge;
  window.morvelaExport = { ...exporting, exporterDeps, defaultCaptionStyle };
  const host = new TestHost();
  // The caption fonts a real screen would have, loaded once, at the first mount: loaded at the
  // start they would hide a screen of the application that forgets to load them itself.
  let fontsReady: Promise<void> | null = null;
  const testHost = Object.assign(host, {
    components: Object.keys(testComponents),
    /** Set once the fonts are in: a slow load outlasts one script's time limit, so a caller may poll this. */
    fontsLoaded: false,
    async mountComponent(name: string, props: Record<string, unknown> = {}) {
      host.show(name, props);
      if (testComponentOf(location.hash) !== name) location.hash = TEST_ROUTE + encodeURIComponent(name);
      fontsReady ??= loadCaptionFonts()
        .then(() => document.fonts.ready)
        .then(() => {
          testHost.fontsLoaded = true;
        });
      await fontsReady;
    },
  });
  window.__host = testHost;
  return <AutomationRoot host={host} />;
}
