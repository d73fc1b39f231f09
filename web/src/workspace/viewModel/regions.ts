// Page regions plug into the workspace view model by key. A region names the values it
// reads; the builder rebuilds it only when one of them changed, so a clock tick leaves
// every region that does not read the clock as the very same object.

/**
 * One page region: `inputs` picks what the region reads from the context (and from its own
 * state) as a flat record, `build` turns exactly that record into the region. `build` must be
 * pure; the region is rebuilt when any value of the record differs (Object.is) from the last.
 */
export interface PageRegion<
  M,
  C,
  K extends keyof M & string = keyof M & string,
  I extends object = object,
  S = undefined,
> {
  key: K;
  /** A hook for the region's own state (pins, drag); called on every build, in registration order. */
  useRegionState?: (ctx: C) => S;
  inputs: (ctx: C, state: S) => I;
  build: (inputs: I) => M[K];
}

interface StoredRegion<C> {
  key: string;
  useRegionState?: (ctx: C) => unknown;
  inputs: (ctx: C, state: unknown) => object;
  build: (inputs: object) => unknown;
}

interface RegionMemo {
  inputs: object;
  value: unknown;
}

/** The previous build of every region, kept by the caller from one build to the next. */
export type RegionMemos = Map<string, RegionMemo>;

export interface RegionRegistry<M, C> {
  /** Adds a region; a second region under the same key is a programming error. */
  register<K extends keyof M & string, I extends object, S = undefined>(
    region: PageRegion<M, C, K, I, S>,
  ): void;
  keys(): string[];
  /** Runs every region's state hook; the registry must not change once the workspace renders. */
  useRegionStates(ctx: C): unknown[];
  build(ctx: C, states: readonly unknown[], memos: RegionMemos): Partial<M>;
}

function sameArgs(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

/** Same keys, each value the same (Object.is). */
export function sameRecord(a: object, b: object): boolean {
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return keysA.every((key) => Object.hasOwn(rb, key) && Object.is(ra[key], rb[key]));
}

export function createRegionRegistry<M, C>(): RegionRegistry<M, C> {
  const regions: StoredRegion<C>[] = [];
  return {
    register(region) {
      if (regions.some((r) => r.key === region.key))
        throw new Error(`The page region "${region.key}" is registered twice.`);
      regions.push(region as unknown as StoredRegion<C>);
    },
    keys: () => regions.map((r) => r.key),
    useRegionStates(ctx) {
      // Hooks in a fixed order: the list is fixed before the first render.
      return regions.map((r) => r.useRegionState?.(ctx));
    },
    build(ctx, states, memos) {
      const out: Record<string, unknown> = {};
      regions.forEach((region, i) => {
        const inputs = region.inputs(ctx, states[i]);
        const previous = memos.get(region.key);
        if (previous && sameRecord(previous.inputs, inputs)) {
          out[region.key] = previous.value;
          return;
        }
        const value = region.build(inputs);
        memos.set(region.key, { inputs, value });
        out[region.key] = value;
      });
      return out as Partial<M>;
    },
  };
}

/**
 * Remembers the last answer of a pure function and gives it back while every argument is
 * the same (Object.is); the view model's own blocks use it the way regions use their inputs.
 */
export function memoizeLast<A extends readonly unknown[], R>(
  fn: (...args: A) => R,
): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A) => {
    if (last && sameArgs(last.args, args)) return last.value;
    const value = fn(...args);
    last = { args, value };
    return value;
  };
}
