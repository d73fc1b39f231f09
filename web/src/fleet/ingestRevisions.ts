// The catch-up read: the realtime node's accepted ingest revisions over REST,
// asked before an offline machine is announced.

/** Resolves the identity token, forced fresh on request; rejects when nobody is signed in. */
export type IdTokenSource = (forceRefresh: boolean) => Promise<string>;

export interface IngestRevisions {
  live: number;
  record: number | null;
}

export type IngestRevisionReader = (
  gatewayUid: string,
  signal: AbortSignal,
) => Promise<IngestRevisions>;

export class IngestAuthError extends Error {
  constructor() {
    super("The cloud refused the sign-in for the catch-up read.");
    this.name = "IngestAuthError";
  }
}

export class CatchUpReadError extends Error {
  readonly status: number;

  constructor(status: number) {
    super(`Catch-up read failed: ${status}`);
    this.name = "CatchUpReadError";
    this.status = status;
  }
}

export interface IngestReaderDeps {
  liveDbUrl: string;
  idToken: IdTokenSource;
  fetchJson?: (url: string, init: RequestInit) => Promise<Response>;
  monotonicNow?: () => number;
}

const FORCED_REFRESH_SPACING_MS = 300_000;

function wholeAtLeast1(value: unknown): number | null {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 ? value : null;
}

export function createIngestRevisionReader(deps: IngestReaderDeps): IngestRevisionReader {
  const base = deps.liveDbUrl.replace(/\/+$/, "");
  const monotonicNow = deps.monotonicNow ?? (() => performance.now());
  // One forced refresh at a time for every caller, and at most one per five minutes.
  let forcedRefresh: Promise<string> | null = null;
  let lastForcedAt: number | null = null;

  async function readBoth(gatewayUid: string, token: string, signal: AbortSignal) {
    const address = (child: string) =>
      `${base}/live/${encodeURIComponent(gatewayUid)}/${child}.json?auth=${encodeURIComponent(token)}`;
    const fetchJson = deps.fetchJson ?? ((url: string, init: RequestInit) => fetch(url, init));
    const ask = async (child: string) => {
      const response = await fetchJson(address(child), { cache: "no-store", signal });
      return {
        status: response.status,
        ok: response.ok,
        value: response.ok ? ((await response.json()) as unknown) : null,
      };
    };
    const [live, record] = await Promise.all([
      ask("accepted_ingest_revision"),
      ask("record_ingest_revision"),
    ]);
    const status =
      live.status === 401 || record.status === 401
        ? 401
        : !live.ok
          ? live.status
          : !record.ok
            ? record.status
            : 200;
    return { status, live: wholeAtLeast1(live.value) ?? 0, record: wholeAtLeast1(record.value) };
  }

  async function tokenAfterRefusal(previous: string): Promise<string | null> {
    const again = await deps.idToken(false);
    if (again !== previous) return again;
    if (forcedRefresh) return forcedRefresh;
    if (lastForcedAt !== null && monotonicNow() - lastForcedAt < FORCED_REFRESH_SPACING_MS)
      return null;
    lastForcedAt = monotonicNow();
    forcedRefresh = deps.idToken(true).finally(() => {
      forcedRefresh = null;
    });
    return forcedRefresh;
  }

  return async (gatewayUid, signal) => {
    const token = await deps.idToken(false);
    if (!token) throw new Error("Not signed in");
    let answer = await readBoth(gatewayUid, token, signal);
    if (answer.status === 401) {
      const retryToken = await tokenAfterRefusal(token);
      if (retryToken) answer = await readBoth(gatewayUid, retryToken, signal);
    }
    if (answer.status === 401) throw new IngestAuthError();
    if (answer.status !== 200) throw new CatchUpReadError(answer.status);
    return { live: answer.live, record: answer.record };
  };
}
