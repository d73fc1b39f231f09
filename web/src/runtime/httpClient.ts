import { cloudHandles } from "./cloud";
import { isRecord } from "./records";

/** The reply envelope of every cloud function; the endpoint's own fields sit beside these. */
export interface ApiReply {
  ok?: boolean;
  error?: string;
  code?: string;
  [field: string]: unknown;
}

export class NotSignedInError extends Error {
  constructor() {
    super("Not signed in");
    this.name = "NotSignedInError";
  }
}

/** An error raised by the standard reply reading, carrying the status and the body. */
export class ApiReplyError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly body: ApiReply,
  ) {
    super(message);
    this.name = "ApiReplyError";
  }
}

export function requestFailedText(status: number): string {
  return `Request failed (${status})`;
}

/** Parses a body as an object; anything unreadable or not an object reads as {}. */
export async function readReplyBody(response: Response): Promise<ApiReply> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return isRecord(parsed) ? (parsed as ApiReply) : {};
  } catch {
    return {};
  }
}

/** True when the call failed: a status that is not a success, or `ok` false. */
export function replyFailed(response: Response, body: ApiReply): boolean {
  return !response.ok || body.ok === false;
}

/** The rule every client follows: the body on success, else an error with `error` or the fallback text. */
export async function readApiReply(response: Response, fallback?: string): Promise<ApiReply> {
  const body = await readReplyBody(response);
  if (replyFailed(response, body)) {
    const message =
      typeof body.error === "string" && body.error !== ""
        ? body.error
        : (fallback ?? requestFailedText(response.status));
    throw new ApiReplyError(message, response.status, body);
  }
  return body;
}

export async function currentIdToken(forceRefresh = false): Promise<string> {
  const user = cloudHandles.auth.currentUser;
  if (!user) throw new NotSignedInError();
  return user.getIdToken(forceRefresh);
}

function withBearer(init: RequestInit, token: string): RequestInit {
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${token}`);
  return { ...init, headers };
}

/** Sends with the user's identity token; one repeat with a forced-fresh token when the first answer is 401. */
export async function authorizedFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const first = await fetch(url, withBearer(init, await currentIdToken()));
  if (first.status !== 401) return first;
  return fetch(url, withBearer(init, await currentIdToken(true)));
}

export function postJson(
  url: string,
  body: unknown,
  options: { signal?: AbortSignal } = {},
): Promise<Response> {
  return authorizedFetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
    signal: options.signal,
  });
}

export interface AbortTimer {
  signal: AbortSignal;
  done: () => void;
}

export function abortAfter(ms = 20_000): AbortTimer {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  return { signal: controller.signal, done: () => clearTimeout(timer) };
}

const ATTEMPT_TIMEOUT_MS = 60_000;
const RETRY_DELAYS_MS = [2_000, 6_000];

class StatusError extends Error {
  constructor(readonly status: number) {
    super(`getFaultHistory failed (${status})`);
  }
}

function isTransient(error: unknown): boolean {
  if (error instanceof NotSignedInError) return false;
  if (error instanceof StatusError) return error.status === 429 || error.status >= 500;
  return !(error instanceof SyntaxError);
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** An authorised GET answered as parsed JSON, retrying network failures, 429 and 5xx up to three attempts. */
export async function retryingGet(
  url: string,
  random: () => number = Math.random,
): Promise<unknown> {
  for (let attempt = 0; ; attempt += 1) {
    const timer = abortAfter(ATTEMPT_TIMEOUT_MS);
    try {
      const response = await authorizedFetch(url, { method: "GET", signal: timer.signal });
      if (!response.ok) throw new StatusError(response.status);
      return JSON.parse(await response.text()) as unknown;
    } catch (error) {
      if (attempt >= RETRY_DELAYS_MS.length || !isTransient(error)) throw error;
    } finally {
      timer.done();
    }
    await sleep(RETRY_DELAYS_MS[attempt] * (0.75 + random() * 0.5));
  }
}

export interface PageGroup {
  count: number;
  events: unknown[];
}

export interface CollectedPages {
  complete: true;
  next_cursor: null;
  events: unknown[];
  grouped: Record<string, PageGroup>;
  total: number;
  [field: string]: unknown;
}

const UPDATED_SERVER_TEXT =
  "Fault history requires the updated server. Please try again after the server update.";
const NO_ADVANCE_TEXT = "Fault history pagination did not advance. Please reload.";

function asRecord(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

/** Walks cursor pages to the end and merges their events and groups. */
export async function collectPages(
  fetchPage: (cursor?: string) => Promise<unknown>,
): Promise<CollectedPages> {
  let page = asRecord(await fetchPage());
  const merged: CollectedPages = {
    ...page,
    events: [],
    grouped: {},
    total: 0,
    complete: true,
    next_cursor: null,
  };
  const followed = new Set<string>();
  for (;;) {
    if (typeof page.complete !== "boolean") throw new Error(UPDATED_SERVER_TEXT);
    if (Array.isArray(page.events)) merged.events.push(...page.events);
    for (const [key, raw] of Object.entries(asRecord(page.grouped))) {
      const group = asRecord(raw);
      const into = (merged.grouped[key] ??= { count: 0, events: [] });
      const count = Number(group.count);
      into.count += Number.isFinite(count) ? count : 0;
      if (Array.isArray(group.events)) into.events.push(...group.events);
    }
    if (page.complete) {
      merged.total = merged.events.length;
      return merged;
    }
    const cursor = typeof page.next_cursor === "string" ? page.next_cursor : "";
    if (cursor === "" || followed.has(cursor)) throw new Error(NO_ADVANCE_TEXT);
    followed.add(cursor);
    page = asRecord(await fetchPage(cursor));
  }
}
