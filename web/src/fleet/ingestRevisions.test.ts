// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { CatchUpReadError, createIngestRevisionReader, IngestAuthError } from "./ingestRevisions";

type Answer = { status: number; body?: unknown };

function fakeFetch(answer: (url: string) => Answer) {
  return vi.fn(async (url: string, _init: RequestInit) => {
    const { status, body } = answer(url);
    return { status, ok: status >= 200 && status < 300, json: async () => body } as Response;
  });
}

const signal = new AbortController().signal;
const tokenOf = (url: string) => new URL(url).searchParams.get("auth");

describe("readIngestRevisions", () => {
  it("reads both revisions of the gateway's realtime node without the cache", async () => {
    const fetchJson = fakeFetch((url) => ({
      status: 200,
      body: url.includes("accepted") ? 41 : null,
    }));
    const read = createIngestRevisionReader({
      liveDbUrl: "http://127.0.0.1:47820/",
      idToken: async () => "tok/en+1",
      fetchJson,
    });
    expect(await read("GW 1", signal)).toEqual({ live: 41, record: null });
    expect(fetchJson.mock.calls.map((call) => call[0])).toEqual([
      "http://127.0.0.1:47820/live/GW%201/accepted_ingest_revision.json?auth=tok%2Fen%2B1",
      "http://127.0.0.1:47820/live/GW%201/record_ingest_revision.json?auth=tok%2Fen%2B1",
    ]);
    expect(fetchJson.mock.calls[0][1]).toMatchObject({ cache: "no-store", signal });
  });

  it.each([
    [null, 7, { live: 0, record: 7 }],
    [2.5, 0, { live: 0, record: null }],
    ["41", 3, { live: 0, record: 3 }],
  ])("reads %j and %j as whole revisions", async (live, record, expected) => {
    const fetchJson = fakeFetch((url) => ({
      status: 200,
      body: url.includes("accepted") ? live : record,
    }));
    const read = createIngestRevisionReader({
      liveDbUrl: "http://db",
      idToken: async () => "t",
      fetchJson,
    });
    expect(await read("G", signal)).toEqual(expected);
  });

  it("retries once with a token that changed meanwhile", async () => {
    const tokens = ["old", "new"];
    const fetchJson = fakeFetch((url) => ({ status: tokenOf(url) === "new" ? 200 : 401, body: 5 }));
    const idToken = vi.fn(async () => tokens.shift() ?? "new");
    const read = createIngestRevisionReader({ liveDbUrl: "http://db", idToken, fetchJson });
    expect(await read("G", signal)).toEqual({ live: 5, record: 5 });
    expect(idToken).not.toHaveBeenCalledWith(true);
  });

  it("shares one forced refresh between concurrent callers and spaces them 5 minutes apart", async () => {
    let clock = 0;
    let fresh = "fresh-1";
    const fetchJson = fakeFetch((url) => ({
      status: tokenOf(url)?.startsWith("fresh") ? 200 : 401,
      body: 1,
    }));
    const idToken = vi.fn(async (force: boolean) => (force ? fresh : "stale"));
    const read = createIngestRevisionReader({
      liveDbUrl: "http://db",
      idToken,
      fetchJson,
      monotonicNow: () => clock,
    });
    await Promise.all([read("G1", signal), read("G2", signal)]);
    expect(idToken.mock.calls.filter(([force]) => force)).toHaveLength(1);

    // Fresh tokens stop working; within five minutes no second forced refresh is made.
    fresh = "stale";
    clock = 60_000;
    await expect(read("G1", signal)).rejects.toBeInstanceOf(IngestAuthError);
    expect(idToken.mock.calls.filter(([force]) => force)).toHaveLength(1);
    clock = 300_000;
    await expect(read("G1", signal)).rejects.toBeInstanceOf(IngestAuthError);
    expect(idToken.mock.calls.filter(([force]) => force)).toHaveLength(2);
  });

  it("reports another failure by its status only, never the address", async () => {
    const fetchJson = fakeFetch((url) => ({ status: url.includes("record") ? 503 : 200, body: 1 }));
    const read = createIngestRevisionReader({
      liveDbUrl: "http://db",
      idToken: async () => "secret-token",
      fetchJson,
    });
    const error = await read("G", signal).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CatchUpReadError);
    expect((error as Error).message).toBe("Catch-up read failed: 503");
  });

  it("needs a signed-in user", async () => {
    const read = createIngestRevisionReader({
      liveDbUrl: "http://db",
      idToken: async () => "",
      fetchJson: fakeFetch(() => ({ status: 200 })),
    });
    await expect(read("G", signal)).rejects.toThrow("Not signed in");
  });
});
