import { describe, expect, it, vi } from "vitest";
import {
  buildPageRegions,
  pageList,
  pageViewOf,
  type AnyWorkspacePage,
  type RegionMemos,
} from "./pages";
import { memoizeLast } from "./regions";
import type { RegionContext } from "./types";

interface Ctx {
  nowMs: number;
  names: readonly string[];
  suffix: string;
}

const asContext = (ctx: Ctx) => ctx as unknown as RegionContext;
const page = (fields: Partial<AnyWorkspacePage> & Pick<AnyWorkspacePage, "key">) =>
  ({
    useState: () => undefined,
    inputs: () => ({}),
    build: () => null,
    screens: [],
    View: null,
    ...fields,
  }) as AnyWorkspacePage;

function fixture() {
  const buildClock = vi.fn(({ now }: { now: number }) => ({ text: `t=${now}` }));
  const buildNames = vi.fn(({ names, suffix }: { names: readonly string[]; suffix: string }) => ({
    list: names.map((n) => n + suffix),
  }));
  const pages = pageList(
    page({
      key: "clock",
      inputs: (c) => ({ now: (c as unknown as Ctx).nowMs }),
      build: buildClock,
    }),
    page({
      key: "names",
      inputs: (c) => {
        const { names, suffix } = c as unknown as Ctx;
        return { names, suffix };
      },
      build: buildNames,
    }),
  );
  const build = (ctx: Ctx, memos: RegionMemos) =>
    buildPageRegions(pages, asContext(ctx), [], memos) as Record<string, unknown>;
  return { pages, build, buildClock, buildNames };
}

describe("the page list", () => {
  it("rebuilds only the regions whose inputs changed and hands back the same objects otherwise", () => {
    const { pages, build, buildClock, buildNames } = fixture();
    const memos: RegionMemos = new Map();
    const names = ["A", "B"];
    const first = build({ nowMs: 1, names, suffix: "!" }, memos);
    const tick = build({ nowMs: 2, names, suffix: "!" }, memos);
    expect(tick.clock).toEqual({ text: "t=2" });
    expect(tick.names).toBe(first.names);
    expect(buildNames).toHaveBeenCalledTimes(1);
    expect(buildClock).toHaveBeenCalledTimes(2);

    // Equal content under a new identity counts as a change: inputs are compared by identity.
    const renamed = build({ nowMs: 2, names: ["A", "B"], suffix: "!" }, memos);
    expect(renamed.names).not.toBe(first.names);
    expect(renamed.clock).toBe(tick.clock);
    expect(pages.map((p) => p.key)).toEqual(["clock", "names"]);
  });

  it("passes each page its own state and refuses a key or a screen listed twice", () => {
    const names = page({
      key: "names",
      inputs: (c, width: number) => ({ names: (c as unknown as Ctx).names, width }),
      build: ({ names, width }: { names: string[]; width: number }) => ({
        list: names.map((n) => n.padEnd(width + 1, ".")),
      }),
    });
    const ctx = asContext({ nowMs: 0, names: ["A"], suffix: "abc" });
    expect(buildPageRegions(pageList(names), ctx, [3], new Map())).toEqual({
      names: { list: ["A..."] },
    });
    expect(() => pageList(names, page({ key: "names" }))).toThrow(/twice/);
    const View = () => null;
    const floor = page({ key: "floor", screens: ["live", "fleet"], View });
    expect(() => pageList(floor, page({ key: "shift", screens: ["fleet"] }))).toThrow(/two pages/);
    expect(pageViewOf([floor], "fleet")).toBe(View);
    expect(pageViewOf([floor], "alerts")).toBeNull();
  });

  it("memoizeLast answers from its memory while the arguments are the same values", () => {
    const sum = vi.fn((a: number, b: number) => ({ total: a + b }));
    const memo = memoizeLast(sum);
    const first = memo(1, 2);
    expect(memo(1, 2)).toBe(first);
    expect(memo(2, 2)).toEqual({ total: 4 });
    expect(memo(NaN, 0)).toBe(memo(NaN, 0));
    expect(sum).toHaveBeenCalledTimes(3);
  });
});
