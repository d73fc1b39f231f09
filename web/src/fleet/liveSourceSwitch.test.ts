import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { board, feed, fakeSources, GTS, record, running } from "./liveFixtures";
import { BOARD_STALE_MS, createLiveSourceSwitch } from "./liveSourceSwitch";
import { sameOnScreen } from "./liveFleetStore";
import type { Json } from "./liveValues";

const G = "GW-A";
const ts = (revision: number) => GTS + revision * 5000;

function setup() {
  const sources = fakeSources();
  const applied: Array<{ revision: unknown; fromCache: boolean; fromBoard: boolean }> = [];
  const failures: string[] = [];
  const sw = createLiveSourceSwitch({
    listen: (source, onSnapshot, onError) => sources.listenDocument(G, source, onSnapshot, onError),
    apply: (doc: Json, fromCache, fromBoard) =>
      applied.push({ revision: doc.accepted_ingest_revision, fromCache, fromBoard }),
    recordFailed: (error) => failures.push(error.message),
    sameOnScreen: (b, r) => sameOnScreen(G, b, r),
  });
  const rec = (doc: Json, fromCache = false) =>
    sources.current(G, "record")!.deliver(doc, fromCache);
  const brd = (doc: unknown, fromCache = false) =>
    sources.current(G, "board")!.deliver(doc, fromCache);
  return { sources, sw, applied, failures, rec, brd };
}

const nodes = { N1: running, N2: { ...running, rpm: 0, state: 0 } };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("live source switch", () => {
  it("stays on the record until the feed publishes the board's revision at its time", () => {
    const { sources, sw, applied, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    expect(sw.mode()).toBe("record");
    sw.noteFeed(41, ts(41) - 1);
    expect(sw.mode()).toBe("record");
    sw.noteFeed(41, ts(41));
    expect(sw.mode()).toBe("board");
    expect(sources.open.find((l) => l.source === "record")!.handle.stopped).toBe(true);
    expect(applied.at(-1)).toEqual({ revision: 41, fromCache: false, fromBoard: true });
  });

  it.each([
    [2, "record", false],
    [3, "record", true],
  ])("%i mismatching revisions: board refused %s", (count, mode, refused) => {
    const { sources, sw, rec, brd } = setup();
    for (let r = 41; r < 41 + count; r += 1) {
      rec(record(r, nodes));
      brd(board(record(r, { ...nodes, N1: { ...running, count1: 999 } })));
      sw.noteFeed(r, ts(r));
    }
    expect(sw.mode()).toBe(mode);
    expect(sources.current(G, "board") === undefined).toBe(refused);
    if (!refused) {
      const r = 41 + count;
      rec(record(r, nodes));
      brd(board(record(r, nodes)));
      sw.noteFeed(r, ts(r));
      expect(sw.mode()).toBe("board");
    }
  });

  it("falls back after 120 s of a stale feed and ignores cached records until the server answers", () => {
    const { sw, applied, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    sw.noteFeed(41, ts(41));
    brd(board(record(42, nodes)));
    vi.advanceTimersByTime(BOARD_STALE_MS - 1);
    expect(sw.mode()).toBe("board");
    vi.advanceTimersByTime(1);
    expect(sw.mode()).toBe("record");
    const count = applied.length;
    rec(record(40, nodes), true);
    expect(applied.length).toBe(count);
    rec(record(42, nodes));
    expect(applied.at(-1)).toEqual({ revision: 42, fromCache: false, fromBoard: false });
  });

  it("a matching feed in board mode keeps the board", () => {
    const { sw, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    sw.noteFeed(41, ts(41));
    brd(board(record(42, nodes)));
    vi.advanceTimersByTime(60_000);
    sw.noteFeed(42, ts(42));
    vi.advanceTimersByTime(BOARD_STALE_MS);
    expect(sw.mode()).toBe("board");
  });

  it.each([
    [
      "schema 2 from the server",
      (brd: (d: unknown, c?: boolean) => void) =>
        brd(board(record(42, nodes), { board_schema: 2 })),
    ],
    ["a listener error", (_b: unknown, fail: (e: Error) => void) => fail(new Error("unavailable"))],
  ])("%s sends the gateway back to the record", (_label, act) => {
    const { sources, sw, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    sw.noteFeed(41, ts(41));
    act(brd, sources.current(G, "board")!.fail);
    expect(sw.mode()).toBe("record");
    expect(sources.current(G, "record")).toBeDefined();
  });

  it("an invalid board from the cache changes nothing; permission denied refuses the board for good", () => {
    const { sources, sw, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    sw.noteFeed(41, ts(41));
    brd({ board_complete: false }, true);
    expect(sw.mode()).toBe("board");
    sources
      .current(G, "board")!
      .fail(
        Object.assign(new Error("Missing or insufficient permissions."), {
          code: "permission-denied",
        }),
      );
    expect(sw.mode()).toBe("record");
    rec(record(42, nodes));
    expect(sources.current(G, "board")).toBeUndefined();
  });

  it("a record without a board revision drops the board listener", () => {
    const { sources, rec } = setup();
    rec(record(41, nodes));
    expect(sources.current(G, "board")).toBeDefined();
    rec(record(42, nodes, ts(42), { live_board_revision: 0 }));
    expect(sources.current(G, "board")).toBeUndefined();
  });

  it("works with the local cloud's own feed", () => {
    const { sw, rec, brd } = setup();
    rec(record(41, nodes));
    brd(board(record(41, nodes)));
    const f = feed(41, nodes);
    sw.noteFeed(f.accepted_ingest_revision, f.t);
    expect(sw.mode()).toBe("board");
  });
});
