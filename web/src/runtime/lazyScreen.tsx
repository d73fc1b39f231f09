// Lazily loaded screens survive a failed module download: the page reloads by itself
// at most once a minute (a newer build's files then arrive), otherwise a notice offers a retry.
import {
  Component,
  lazy,
  Suspense,
  useState,
  type ComponentType,
  type LazyExoticComponent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { logError } from "./errorLog";
import { tryReadStoredText, writeStoredText } from "./storage";
import "./runtimeScreens.css";

export type ScreenLoadReason = "offline" | "no-answer" | "failed";

export class ScreenLoadError extends Error {
  readonly reason: ScreenLoadReason;
  readonly original: unknown;

  constructor(reason: ScreenLoadReason, original: unknown) {
    super(`This screen could not open (${reason}).`);
    this.name = "ScreenLoadError";
    this.reason = reason;
    this.original = original;
  }
}

export const RELOADED_AT_KEY = "zuvo-on-demand-reloaded-at";
const RELOAD_INTERVAL_MS = 60_000;
const PROBE_TIMEOUT_MS = 5_000;

export async function probePageReachable(
  address: string = globalThis.location.href,
  fetchPage: typeof fetch = globalThis.fetch,
): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS);
  try {
    const response = await fetchPage(address, {
      method: "HEAD",
      cache: "no-store",
      signal: controller.signal,
    });
    return response.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

export interface ReloadGuardEnvironment {
  isOnline: () => boolean;
  now: () => number;
  probe: () => Promise<boolean>;
  reload: () => void;
}

const browserEnvironment: ReloadGuardEnvironment = {
  isOnline: () => globalThis.navigator?.onLine !== false,
  now: () => Date.now(),
  probe: () => probePageReachable(),
  reload: () => globalThis.location.reload(),
};

function reloadedRecently(nowMs: number): boolean {
  const read = tryReadStoredText(RELOADED_AT_KEY, "session");
  if (!read.ok) return true;
  if (read.text === null) return false;
  const at = Number(read.text);
  return Number.isFinite(at) && nowMs - at >= 0 && nowMs - at < RELOAD_INTERVAL_MS;
}

export async function withReloadGuard<T>(
  load: () => Promise<T>,
  env: ReloadGuardEnvironment = browserEnvironment,
): Promise<T> {
  try {
    return await load();
  } catch (original) {
    if (!env.isOnline()) throw new ScreenLoadError("offline", original);
    if (reloadedRecently(env.now())) throw new ScreenLoadError("failed", original);
    if (!(await env.probe()))
      throw new ScreenLoadError(env.isOnline() ? "no-answer" : "offline", original);
    if (!writeStoredText(RELOADED_AT_KEY, String(env.now()), "session")) {
      throw new ScreenLoadError("failed", original);
    }
    env.reload();
    // The reload replaces the page; settling here would flash the failed screen.
    return new Promise<T>(() => {});
  }
}

export const SCREEN_LOAD_TEXTS: Record<ScreenLoadReason, string> = {
  offline: "You are offline. It opens by itself when the connection is back.",
  "no-answer": "The connection is not working right now. Check it, then try again.",
  failed: "Check the connection, then try again.",
};

export function ScreenLoadNotice({
  reason,
  onRetry,
}: {
  reason: ScreenLoadReason;
  onRetry: () => void;
}) {
  return (
    <div className="zuvo-load-notice" role="alert">
      <strong>This screen could not open</strong>
      <p>{SCREEN_LOAD_TEXTS[reason]}</p>
      <button type="button" className="zuv-btn" onClick={onRetry}>
        Try again
      </button>
    </div>
  );
}

function loadFailedHost(): HTMLElement {
  const existing = document.body.querySelector<HTMLElement>(":scope > .zuvo-load-failed");
  if (existing) return existing;
  const host = document.createElement("div");
  host.className = "zuvo-load-failed";
  document.body.appendChild(host);
  return host;
}

interface ScreenLoadBoundaryProps {
  children: ReactNode;
  onRetry: () => void;
  onFailed?: () => void;
}

interface ScreenLoadBoundaryState {
  error: unknown;
}

export class ScreenLoadBoundary extends Component<
  ScreenLoadBoundaryProps,
  ScreenLoadBoundaryState
> {
  state: ScreenLoadBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ScreenLoadBoundaryState {
    return { error };
  }

  componentDidCatch(error: unknown): void {
    if (!(error instanceof ScreenLoadError)) return;
    logError("Screen could not open", error.original);
    this.props.onFailed?.();
    globalThis.addEventListener("online", this.retry);
  }

  componentWillUnmount(): void {
    globalThis.removeEventListener("online", this.retry);
  }

  retry = (): void => {
    globalThis.removeEventListener("online", this.retry);
    this.props.onRetry();
    this.setState({ error: null });
  };

  render(): ReactNode {
    const { error } = this.state;
    if (error === null) return this.props.children;
    // Anything but a failed download belongs to the boundary above (ultimately the crash screen).
    if (!(error instanceof ScreenLoadError)) throw error;
    return createPortal(
      <ScreenLoadNotice reason={error.reason} onRetry={this.retry} />,
      loadFailedHost(),
    );
  }
}

/** A screen whose module loads on first use; a failed attempt is never reused. */
export function lazyScreen<P extends object>(
  loader: () => Promise<ComponentType<P>>,
  env: ReloadGuardEnvironment = browserEnvironment,
): ComponentType<P> {
  let shared: LazyExoticComponent<ComponentType<P>> | null = null;
  const freshLoad = () => {
    shared = lazy(() => withReloadGuard(loader, env).then((screen) => ({ default: screen })));
    return shared;
  };
  function LazyScreen(props: P) {
    const [loaded, setLoaded] = useState(() => shared ?? freshLoad());
    // A lazy wrapper takes the same properties as the screen it loads.
    const Screen = loaded as unknown as ComponentType<P>;
    return (
      <ScreenLoadBoundary
        onRetry={() => setLoaded(freshLoad())}
        onFailed={() => {
          shared = null;
        }}
      >
        <Suspense fallback={null}>
          <Screen {...props} />
        </Suspense>
      </ScreenLoadBoundary>
    );
  }
  return LazyScreen;
}
