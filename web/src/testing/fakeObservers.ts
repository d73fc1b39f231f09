import type { MotionClock } from "../theme/motion/motionLayer";

type Callback = (entries: IntersectionObserverEntry[]) => void;

/** IntersectionObserver stand-in: the test moves elements into and out of view by hand. */
export class FakeIntersections {
  private observers = new Set<{ cb: Callback; targets: Set<Element>; margin: string }>();
  private previous = globalThis.IntersectionObserver;

  install(): void {
    const registry = this.observers;
    globalThis.IntersectionObserver = class {
      private me: { cb: Callback; targets: Set<Element>; margin: string };
      constructor(cb: Callback, opts?: IntersectionObserverInit) {
        this.me = { cb, targets: new Set(), margin: opts?.rootMargin ?? "" };
        registry.add(this.me);
      }
      observe(el: Element) {
        this.me.targets.add(el);
      }
      unobserve(el: Element) {
        this.me.targets.delete(el);
      }
      disconnect() {
        this.me.targets.clear();
        registry.delete(this.me);
      }
      takeRecords() {
        return [];
      }
    } as unknown as typeof IntersectionObserver;
  }

  restore(): void {
    globalThis.IntersectionObserver = this.previous;
  }

  /** Reports the elements to the observers watching them; `near` reaches only margin observers. */
  show(elements: Element[], opts: { ratio?: number; height?: number; near?: boolean } = {}): void {
    const ratio = opts.ratio ?? 1;
    for (const o of [...this.observers]) {
      if (opts.near && !o.margin) continue;
      if (!opts.near && o.margin) continue;
      const entries = elements
        .filter((el) => o.targets.has(el))
        .map(
          (target) =>
            ({
              target,
              isIntersecting: ratio > 0,
              intersectionRatio: ratio,
              boundingClientRect: { height: opts.height ?? 10 } as DOMRectReadOnly,
            }) as IntersectionObserverEntry,
        );
      if (entries.length) o.cb(entries);
    }
  }

  watching(el: Element): boolean {
    return [...this.observers].some((o) => o.targets.has(el));
  }
}

/** A clock whose frames run only when the test advances it. */
export class ManualClock implements MotionClock {
  time = 0;
  private frames = new Map<number, () => void>();
  private nextId = 1;
  now = () => this.time;
  frame = (cb: () => void) => {
    const id = this.nextId++;
    this.frames.set(id, cb);
    return id;
  };
  cancel = (id: number) => {
    this.frames.delete(id);
  };
  /** Moves time on in frame-sized steps, running the frames due at each. */
  advance(ms: number, step = 16): void {
    const end = this.time + ms;
    while (this.time < end) {
      this.time = Math.min(end, this.time + step);
      const due = [...this.frames.values()];
      this.frames.clear();
      for (const cb of due) cb();
    }
  }
}

/** A ResizeObserver that never reports: the test DOM has no layout to measure. */
export class SilentResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
