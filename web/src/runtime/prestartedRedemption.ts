// A hosting page may start a sign-in link's redemption before the front end loads; the
// front end takes it at most once, and only for the id it was about to redeem itself.

interface Prestarted {
  id?: unknown;
  sent?: unknown;
}

/** Removes the window property; answers its response only when it was started for `id`. */
export function takePrestartedRedemption(
  property: string,
  id: string,
  host: Record<string, unknown> = window as unknown as Record<string, unknown>,
): Promise<Response> | null {
  if (!(property in host)) return null;
  const started = host[property] as Prestarted | null | undefined;
  delete host[property];
  if (!started || started.id !== id || !(started.sent instanceof Promise)) return null;
  return started.sent as Promise<Response>;
}

/** The form-encoded parameter of the address's fragment, or "" without one. */
export function fragmentParameter(name: string, hash: string = window.location.hash): string {
  return new URLSearchParams(hash.replace(/^#/, "")).get(name)?.trim() ?? "";
}

/** Drops the fragment (and the link's id in it) without a new history entry. */
export function dropAddressFragment(): void {
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, "", `${pathname}${search}`);
}
