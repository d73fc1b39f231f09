import { beforeEach, afterEach, describe, expect, it, vi } from "vitest";
import {
  ApiReplyError,
  NotSignedInError,
  abortAfter,
  authorizedFetch,
  collectPages,
  postJson,
  readApiReply,
  retryingGet,
} from "./httpClient";

const fake = vi.hoisted(() => ({
  auth: {
    currentUser: null as null | { uid: string; getIdToken: (force?: boolean) => Promise<string> },
  },
}));
vi.mock("./cloud", () => ({ cloudHandles: { auth: fake.auth } }));

function reply(status: number, body: string): Response {
  return new Response(body, { status });
}

let fetchMock: ReturnType<typeof vi.fn>;
let getIdToken: ReturnType<typeof vi.fn<(force?: boolean) => Promise<string>>>;

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  let n = 0;
  getIdToken = vi.fn(async (force?: boolean) => (force ? `fresh-${++n}` : "cached"));
  fake.auth.currentUser = { uid: "u1", getIdToken };
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function authHeaders(): (string | null)[] {
  return fetchMock.mock.calls.map(([, init]) =>
    new Headers((init as RequestInit).headers).get("Authorization"),
  );
}

describe("authorizedFetch", () => {
  it("401 then 200 answers the 200 after two requests and one forced renewal", async () => {
    fetchMock
      .mockResolvedValueOnce(reply(401, ""))
      .mockResolvedValueOnce(reply(200, '{"ok":true}'));
    const response = await authorizedFetch("https://fn/x", { headers: { "X-Extra": "1" } });
    expect(response.status).toBe(200);
    expect(authHeaders()).toEqual(["Bearer cached", "Bearer fresh-1"]);
    expect(getIdToken.mock.calls).toEqual([[false], [true]]);
    expect(new Headers(fetchMock.mock.calls[1][1].headers).get("X-Extra")).toBe("1");
  });

  it("a second 401 reaches the caller as it is", async () => {
    fetchMock.mockResolvedValue(reply(401, ""));
    expect((await authorizedFetch("https://fn/x")).status).toBe(401);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("nobody signed in fails before any request", async () => {
    fake.auth.currentUser = null;
    await expect(authorizedFetch("https://fn/x")).rejects.toBeInstanceOf(NotSignedInError);
    await expect(authorizedFetch("https://fn/x")).rejects.toThrow("Not signed in");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("postJson sends the body as JSON with the content type and the token in the header only", async () => {
    fetchMock.mockResolvedValue(reply(200, "{}"));
    await postJson("https://fn/saveThing", { a: 1 });
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://fn/saveThing");
    expect(init.method).toBe("POST");
    expect(init.body).toBe('{"a":1}');
    const headers = new Headers(init.headers);
    expect(headers.get("Content-Type")).toBe("application/json");
    expect(headers.get("Authorization")).toBe("Bearer cached");
    expect(url).not.toContain("cached");
  });
});

describe("readApiReply", () => {
  it.each([
    ["200 ok", 200, '{"ok":true,"value":3}', { ok: true, value: 3 }, null],
    ["200 without ok", 200, '{"value":3}', { value: 3 }, null],
    [
      "200 ok false",
      200,
      '{"ok":false,"error":"That shift overlaps another."}',
      null,
      "That shift overlaps another.",
    ],
    ["500 not JSON", 500, "<html>oops</html>", null, "Request failed (500)"],
    ["403 with error", 403, '{"error":"Not your factory."}', null, "Not your factory."],
    ["200 empty body", 200, "", {}, null],
    ["200 an array", 200, "[1,2]", {}, null],
  ])("%s", async (_name, status, body, expected, failure) => {
    const read = readApiReply(reply(status, body));
    if (failure === null) await expect(read).resolves.toEqual(expected);
    else {
      const error = await read.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(ApiReplyError);
      expect(error).toMatchObject({ message: failure, status });
    }
  });

  it("uses the client's own fallback when the body has no error", async () => {
    await expect(readApiReply(reply(502, "{}"), "Could not load the roster.")).rejects.toThrow(
      "Could not load the roster.",
    );
  });
});

describe("abortAfter", () => {
  it("aborts when the time runs out, never after done", () => {
    vi.useFakeTimers();
    const a = abortAfter();
    const b = abortAfter(100);
    b.done();
    vi.advanceTimersByTime(19_999);
    expect(a.signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(a.signal.aborted).toBe(true);
    expect(b.signal.aborted).toBe(false);
  });
});

describe("retryingGet", () => {
  it("503 three times: three attempts over at least 6 s, failing with the status", async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(async () => reply(503, ""));
    const started = Date.now();
    const result = retryingGet("https://fn/getFaultHistory?x=1", () => 0).catch((e: Error) => e);
    await vi.runAllTimersAsync();
    const error = await result;
    expect((error as Error).message).toBe("getFaultHistory failed (503)");
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(Date.now() - started).toBeGreaterThanOrEqual(2_000 * 0.75 + 6_000 * 0.75);
  });

  it.each([
    ["404", () => reply(404, "{}"), 1, "getFaultHistory failed (404)"],
    ["an unparsable success", () => reply(200, "not json"), 1, null],
  ])("%s fails after one attempt", async (_name, answer, attempts, message) => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(async () => answer());
    const result = retryingGet("https://fn/h").catch((e: Error) => e);
    await vi.runAllTimersAsync();
    const error = await result;
    expect(error).toBeInstanceOf(Error);
    if (message) expect((error as Error).message).toBe(message);
    expect(fetchMock).toHaveBeenCalledTimes(attempts);
  });

  it("retries a network failure and 429, then answers the parsed body", async () => {
    vi.useFakeTimers();
    fetchMock
      .mockRejectedValueOnce(new TypeError("Failed to fetch"))
      .mockResolvedValueOnce(reply(429, ""))
      .mockResolvedValueOnce(reply(200, '{"events":[1]}'));
    const result = retryingGet("https://fn/h", () => 0.999);
    await vi.runAllTimersAsync();
    await expect(result).resolves.toEqual({ events: [1] });
  });

  it("never retries NotSignedInError", async () => {
    fake.auth.currentUser = null;
    await expect(retryingGet("https://fn/h")).rejects.toBeInstanceOf(NotSignedInError);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("collectPages", () => {
  function pager(pages: Record<string, unknown>) {
    return vi.fn(async (cursor?: string) => pages[cursor ?? "first"]);
  }

  it("merges events and groups across pages", async () => {
    const fetchPage = pager({
      first: {
        machine: "G1_3",
        complete: false,
        next_cursor: "c1",
        events: [1, 2],
        grouped: { E1: { count: 2, events: [1] } },
      },
      c1: {
        complete: true,
        events: [3],
        grouped: { E1: { count: "x", events: [3] }, E2: { count: 1, events: [] } },
      },
    });
    await expect(collectPages(fetchPage)).resolves.toEqual({
      machine: "G1_3",
      complete: true,
      next_cursor: null,
      events: [1, 2, 3],
      grouped: { E1: { count: 2, events: [1, 3] }, E2: { count: 1, events: [] } },
      total: 3,
    });
    expect(fetchPage.mock.calls).toEqual([[], ["c1"]]);
  });

  it.each([
    [
      "a repeated cursor",
      {
        first: { complete: false, next_cursor: "c1", events: [] },
        c1: { complete: false, next_cursor: "c1", events: [] },
      },
      "Fault history pagination did not advance. Please reload.",
    ],
    [
      "an empty cursor",
      { first: { complete: false, next_cursor: "", events: [] } },
      "Fault history pagination did not advance. Please reload.",
    ],
    [
      "a page without complete",
      { first: { events: [1, 2], next_cursor: "c1" } },
      "Fault history requires the updated server. Please try again after the server update.",
    ],
  ])("%s fails", async (_name, pages, message) => {
    const fetchPage = pager(pages);
    await expect(collectPages(fetchPage)).rejects.toThrow(message);
    expect(fetchPage.mock.calls.length).toBeLessThanOrEqual(2);
  });
});
