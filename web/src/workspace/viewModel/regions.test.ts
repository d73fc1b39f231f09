import { describe, expect, it, vi } from "vitest";
import { createRegionRegistry, memoizeLast, type RegionMemos } from "./regions";

interface Regions {
  clock: { text: string };
  names: { list: string[] };
}
interface Ctx {
  nowMs: number;
  names: readonly string[];
  suffix: string;
}

function fixture() {
  const registry = createRegionRegistry<Regions, Ctx>();
  const buildClock = vi.fn(({ now }: { now: number }) => ({ text: `t=${now}` }));
  const buildNames = vi.fn(({ names, suffix }: { names: readonly string[]; suffix: string }) => ({
    list: names.map((n) => n + suffix),
  }));
  registry.register({ key: "clock", inputs: (c) => ({ now: c.nowMs }), build: buildClock });
  registry.register({
    key: "names",
    inputs: (c) => ({ names: c.names, suffix: c.suffix }),
    build: buildNames,
  });
  return { registry, buildClock, buildNames };
}

describe("page-region registry", () => {
  it("rebuilds only the regions whose inputs changed and hands back the same objects otherwise", () => {
    const { registry, buildClock, buildNames } = fixture();
    const memos: RegionMemos = new Map();
    const names = ["A", "B"];
    const first = registry.build({ nowMs: 1, names, suffix: "!" }, [], memos);
    const tick = registry.build({ nowMs: 2, names, suffix: "!" }, [], memos);
    expect(tick.clock).toEqual({ text: "t=2" });
    expect(tick.names).toBe(first.names);
    expect(buildNames).toHaveBeenCalledTimes(1);
    expect(buildClock).toHaveBeenCalledTimes(2);

    // Equal content under a new identity counts as a change: inputs are compared by identity.
    const renamed = registry.build({ nowMs: 2, names: ["A", "B"], suffix: "!" }, [], memos);
    expect(renamed.names).not.toBe(first.names);
    expect(renamed.clock).toBe(tick.clock);
    expect(registry.keys()).toEqual(["clock", "names"]);
  });

  it("passes each region its own state and refuses a key registered twice", () => {
    const registry = createRegionRegistry<Regions, Ctx>();
    registry.register({
      key: "names",
      useRegionState: (c) => c.suffix.length,
      inputs: (c, width: number) => ({ names: c.names, width }),
      build: ({ names, width }) => ({ list: names.map((n) => n.padEnd(width + 1, ".")) }),
    });
    const ctx = { nowMs: 0, names: ["A"], suffix: "abc" };
    const states = registry.useRegionStates(ctx);
    expect(registry.build(ctx, states, new Map()).names).toEqual({ list: ["A..."] });
    expect(() =>
      registry.register({ key: "names", inputs: () => ({}), build: () => ({ list: [] }) }),
    ).toThrow(/twice/);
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
