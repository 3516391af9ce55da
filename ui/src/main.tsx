import { createRoot } from "react-dom/client";

import * as bridge from "./bridge";

function App() {
  return <div className="app">Morvela</div>;
}

// Under WebKitWebDriver (the shell's --automation mode) the end-to-end tests
// drive the bridge from outside; nothing else ever sees it on the window.
if (window.__MORVELA__?.automation) (window as unknown as { morvelaBridge: typeof bridge }).morvelaBridge = bridge;

createRoot(document.getElementById("root")!).render(<App />);
