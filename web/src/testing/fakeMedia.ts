// A controllable stand-in for matchMedia, which the test DOM lacks.
export interface FakeMedia {
  set: (query: string, matches: boolean) => void;
  restore: () => void;
}

export function installFakeMedia(initial: Record<string, boolean> = {}): FakeMedia {
  const state = new Map(Object.entries(initial));
  const lists = new Map<string, { listeners: Set<() => void>; list: MediaQueryList }>();
  const previous = globalThis.matchMedia;
  const matchMedia = (query: string): MediaQueryList => {
    let entry = lists.get(query);
    if (!entry) {
      const listeners = new Set<() => void>();
      const list = {
        media: query,
        get matches() {
          return state.get(query) ?? false;
        },
        addEventListener: (_: string, fn: () => void) => listeners.add(fn),
        removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
      } as unknown as MediaQueryList;
      entry = { listeners, list };
      lists.set(query, entry);
    }
    return entry.list;
  };
  globalThis.matchMedia = matchMedia as typeof globalThis.matchMedia;
  return {
    set(query, matches) {
      state.set(query, matches);
      for (const fn of lists.get(query)?.listeners ?? []) fn();
    },
    restore() {
      globalThis.matchMedia = previous;
    },
  };
}

/** Makes every storage call throw, as a locked-down browser profile does. */
export function breakStorage(): () => void {
  const proto = Object.getPrototypeOf(localStorage) as Storage;
  const saved = { get: proto.getItem, set: proto.setItem, remove: proto.removeItem };
  const fail = () => {
    throw new Error("storage refused");
  };
  proto.getItem = fail;
  proto.setItem = fail;
  proto.removeItem = fail;
  return () => {
    proto.getItem = saved.get;
    proto.setItem = saved.set;
    proto.removeItem = saved.remove;
  };
}
