import { createRoot } from "react-dom/client";

function App() {
  return <div className="app">Morvela</div>;
}

createRoot(document.getElementById("root")!).render(<App />);
