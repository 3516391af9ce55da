import { useStore } from "../../lib/useStore";
import "./testPage.css";
import { testComponents } from "./components";
import type { TestHost } from "./host";

/** One registered component, mounted inside the application's providers. */
export function TestPage({ host }: { host: TestHost }) {
  const { component, props, mount } = useStore(host, (s) => s);
  const render = component === null ? undefined : testComponents[component];
  return (
    <div className="test-page" data-test-page={component ?? ""} key={mount}>
      {render ? render(props, host) : <p className="test-page__missing">No test component named “{component}”</p>}
    </div>
  );
}
