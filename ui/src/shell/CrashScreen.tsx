import { Component, type ErrorInfo, type ReactNode } from "react";
import { messageOf } from "../lib/messageOf";
import "./CrashScreen.css";

interface CrashState {
  error: Error | null;
  componentStack: string | null;
  /** Bumped by "Try again" so that everything inside mounts afresh. */
  generation: number;
}

/** Contains any failure while drawing; the card offers a fresh start or a page reload. */
export class CrashScreen extends Component<{ children?: ReactNode }, CrashState> {
  state: CrashState = { error: null, componentStack: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<CrashState> {
    return { error: error instanceof Error ? error : new Error(messageOf(error)), componentStack: null };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Render failed:", error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  private tryAgain = () => {
    this.setState((s) => ({ error: null, componentStack: null, generation: s.generation + 1 }));
  };

  private reload = () => {
    window.location.reload();
  };

  render() {
    const { error, componentStack, generation } = this.state;
    if (!error) return <ShellGeneration key={generation}>{this.props.children}</ShellGeneration>;
    const stack = componentStack?.trim();
    return (
      <div className="crash" role="alert">
        <div className="crash__card">
          <h1 className="crash__title">Something broke while drawing the editor</h1>
          <p className="crash__text">
            Your project is saved to disk — reloading the window usually gets you back to it. If it keeps happening, the
            details below say where it failed.
          </p>
          <pre className="crash__message">{messageOf(error)}</pre>
          {stack && (
            <details className="crash__details">
              <summary>Component stack</summary>
              <pre className="crash__stack">{stack}</pre>
            </details>
          )}
          <div className="crash__actions">
            <button type="button" className="btn btn--outline crash__reload" onClick={this.reload}>
              Reload editor
            </button>
            <button type="button" className="btn btn--accent crash__retry" onClick={this.tryAgain}>
              Try again
            </button>
          </div>
        </div>
      </div>
    );
  }
}

function ShellGeneration({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
