import { formatAnimatedNumber, parseAnimatedNumber, type AnimatedNumber } from "./animatedNumber";
import { countUpAt } from "./countUp";
import { prefersReducedMotion, REDUCED_MOTION_QUERY } from "./reducedMotion";
import { scrollParent } from "../scrollParent";

export interface MotionClock {
  now: () => number;
  frame: (callback: () => void) => number;
  cancel: (id: number) => void;
}

const OPENER = ".zuvo-page, .zuvo-modal, [data-opens]";
const FIGURE = "[data-rise]";
const VISUAL = ".zuvo-m-grow, .zuvo-m-ring, [data-draw]";
const WAIT = "data-m-wait";

const OPEN_WINDOW_MS = 4000;
const RUN_MS = 1100;
const FIRST_DELAY_MS = 90;
const STAGGER_MS = 26;
const MAX_STAGGER = 14;
const DRAW_MS = 1200;
const DRAW_DELAY_MS = 120;
const DRAW_EASE = "cubic-bezier(.33,1,.68,1)";

function defaultClock(): MotionClock {
  return {
    now: () => performance.now(),
    frame: (cb) => requestAnimationFrame(cb),
    cancel: (id) => cancelAnimationFrame(id),
  };
}

interface Figure {
  el: HTMLElement;
  own: string;
  shape: AnimatedNumber;
  written: string;
  delay: number;
  startAt: number | null;
}

interface Layer {
  root: Element;
  dispose: () => void;
}

let current: Layer | null = null;

function textNode(el: Element): Text | null {
  return el.childNodes.length === 1 && el.firstChild instanceof Text ? el.firstChild : null;
}

function shapeOf(el: Element): boolean {
  const paths = el.localName === "path" ? [el] : Array.from(el.querySelectorAll("path"));
  return paths.some((p) => (p.getAttribute("d") ?? "").trim() !== "");
}

function drawIn(el: Element): void {
  if (typeof (el as HTMLElement).animate !== "function") return;
  for (const a of el.getAnimations?.() ?? []) if (a.id === "zuvo-draw") a.cancel();
  const anim = (el as HTMLElement).animate(
    [{ clipPath: "inset(0 100% 0 0)" }, { clipPath: "inset(0 0 0 0)" }],
    { duration: DRAW_MS, delay: DRAW_DELAY_MS, easing: DRAW_EASE, fill: "backwards" },
  );
  anim.id = "zuvo-draw";
}

function restartCss(el: Element): void {
  const style = (el as HTMLElement).style;
  if (!style) return;
  style.animation = "none";
  void (el as HTMLElement).offsetWidth;
  style.animation = "";
}

function within(el: Element, selector: string): Element[] {
  const list = el.matches(selector) ? [el] : [];
  return list.concat(Array.from(el.querySelectorAll(selector)));
}

function createLayer(root: Element, clock: MotionClock): () => void {
  const hasIO = typeof IntersectionObserver === "function";
  const openedAt = new WeakMap<Element, number>();
  const tookPart = new WeakSet<Element>();
  const waiting = new Map<Element, Figure>();
  const running = new Map<Element, Figure>();
  const starting: Figure[] = [];
  const nearObservers = new Map<Element | null, IntersectionObserver>();
  let frameId: number | null = null;

  const reduced = () => prefersReducedMotion();

  const write = (f: Figure, text: string) => {
    const node = textNode(f.el);
    if (!node) return;
    node.data = text;
    f.written = text;
  };

  const untouched = (f: Figure) => textNode(f.el)?.data === f.written;

  const restore = (f: Figure) => {
    if (untouched(f)) write(f, f.own);
  };

  const stopAll = () => {
    for (const f of [...running.values(), ...waiting.values()]) restore(f);
    running.clear();
    waiting.clear();
    starting.length = 0;
  };

  const tick = () => {
    frameId = null;
    const now = clock.now();
    for (const [el, f] of running) {
      if (!el.isConnected || !untouched(f)) {
        running.delete(el);
        continue;
      }
      // The clock starts on the first drawn frame, so a page that paints late still sees the whole run.
      if (f.startAt === null) f.startAt = now + f.delay;
      if (now < f.startAt) continue;
      if (now - f.startAt >= RUN_MS) {
        write(f, f.own);
        running.delete(el);
      } else {
        write(
          f,
          formatAnimatedNumber(countUpAt(0, f.shape.value, now - f.startAt, RUN_MS), f.shape),
        );
      }
    }
    if (running.size > 0) frameId = clock.frame(tick);
  };

  const flushStarts = () => {
    if (starting.length === 0) return;
    const batch = starting
      .splice(0)
      .sort((a, b) =>
        a.el.compareDocumentPosition(b.el) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1,
      );
    batch.forEach((f, n) => {
      f.delay = FIRST_DELAY_MS + Math.min(n, MAX_STAGGER) * STAGGER_MS;
      f.startAt = null;
      running.set(f.el, f);
    });
    if (frameId === null) frameId = clock.frame(tick);
  };

  const prepare = (f: Figure) => {
    if (f.written === f.own) write(f, formatAnimatedNumber(0, f.shape));
  };

  const start = (f: Figure) => {
    waiting.delete(f.el);
    prepare(f);
    starting.push(f);
  };

  const viewObserver = hasIO
    ? new IntersectionObserver((entries) => {
        for (const e of entries) {
          const f = waiting.get(e.target);
          if (!f || !e.isIntersecting) continue;
          viewObserver?.unobserve(e.target);
          nearObserverFor(e.target)?.unobserve(e.target);
          if (untouched(f) && !reduced()) start(f);
          else waiting.delete(e.target);
        }
        flushStarts();
      })
    : null;

  function nearObserverFor(el: Element): IntersectionObserver | null {
    if (!hasIO) return null;
    const scroller = scrollParent(el, window);
    let io = nearObservers.get(scroller);
    if (!io) {
      io = new IntersectionObserver(
        (entries) => {
          for (const e of entries) {
            const f = waiting.get(e.target);
            if (f && e.isIntersecting && untouched(f) && !reduced()) prepare(f);
          }
        },
        { root: scroller, rootMargin: "40% 0px 40% 0px" },
      );
      nearObservers.set(scroller, io);
    }
    return io;
  }

  const consider = (el: HTMLElement, now: number) => {
    if (tookPart.has(el) || running.has(el) || waiting.has(el) || reduced()) return;
    const opener = el.closest(OPENER);
    const opened = opener ? openedAt.get(opener) : undefined;
    if (opened === undefined || now - opened > OPEN_WINDOW_MS) return;
    const node = textNode(el);
    const shape = node ? parseAnimatedNumber(node.data) : null;
    if (!node || !shape || shape.value === 0) return;
    tookPart.add(el);
    const f: Figure = { el, own: node.data, shape, written: node.data, delay: 0, startAt: null };
    if (!viewObserver) {
      start(f);
      return;
    }
    waiting.set(el, f);
    nearObserverFor(el)?.observe(el);
    viewObserver.observe(el);
  };

  // Visuals wait for their parent to be seen before they grow or draw.
  const heldByParent = new Map<Element, Set<Element>>();
  const visualObserver = hasIO
    ? new IntersectionObserver(
        (entries) => {
          for (const e of entries) {
            const tall = e.boundingClientRect.height > window.innerHeight / 2;
            if (!(e.intersectionRatio >= 0.2 || (tall && e.isIntersecting))) continue;
            visualObserver?.unobserve(e.target);
            const held = heldByParent.get(e.target);
            heldByParent.delete(e.target);
            for (const v of held ?? []) release(v);
          }
        },
        { threshold: [0, 0.2] },
      )
    : null;

  const release = (v: Element) => {
    if (!v.hasAttribute(WAIT)) return;
    v.removeAttribute(WAIT);
    if (v.hasAttribute("data-draw") && shapeOf(v)) drawIn(v);
  };

  const hold = (v: Element) => {
    const parent = v.parentElement;
    if (!visualObserver || !parent || reduced()) {
      if (v.hasAttribute("data-draw") && shapeOf(v)) drawIn(v);
      return;
    }
    v.setAttribute(WAIT, "");
    let held = heldByParent.get(parent);
    if (!held) {
      held = new Set();
      heldByParent.set(parent, held);
      visualObserver.observe(parent);
    }
    held.add(v);
  };

  const shaped = new WeakSet<Element>();
  const noteShape = (path: Element) => {
    if (shaped.has(path) || (path.getAttribute("d") ?? "").trim() === "") return;
    shaped.add(path);
    const visual = path.closest("[data-draw]");
    if (visual && !visual.hasAttribute(WAIT) && root.contains(visual)) drawIn(visual);
  };

  const scan = (el: Element, now: number, fresh: boolean) => {
    for (const o of within(el, OPENER)) if (!openedAt.has(o)) openedAt.set(o, now);
    for (const fig of within(el, FIGURE)) consider(fig as HTMLElement, now);
    if (fresh) {
      for (const v of within(el, VISUAL)) hold(v);
      for (const p of within(el, "[data-draw] path"))
        if ((p.getAttribute("d") ?? "").trim() !== "") shaped.add(p);
    }
  };

  const reopen = (opener: Element, now: number) => {
    openedAt.set(opener, now);
    for (const fig of within(opener, FIGURE)) {
      const f = running.get(fig) ?? waiting.get(fig);
      if (f) {
        restore(f);
        running.delete(fig);
        waiting.delete(fig);
      }
      tookPart.delete(fig);
      consider(fig as HTMLElement, now);
    }
    for (const v of within(opener, VISUAL)) {
      if (!v.hasAttribute("data-draw")) restartCss(v);
      hold(v);
    }
  };

  const observer = new MutationObserver((records) => {
    const now = clock.now();
    for (const r of records) {
      if (r.type === "attributes") {
        if (
          r.attributeName === "data-screen" &&
          r.target instanceof Element &&
          r.target.matches(OPENER)
        ) {
          reopen(r.target, now);
        } else if (
          r.attributeName === "d" &&
          r.target instanceof Element &&
          r.target.closest("[data-draw]")
        ) {
          noteShape(r.target);
        }
        continue;
      }
      const target = r.target instanceof Element ? r.target : r.target.parentElement;
      if (r.type === "childList") {
        r.removedNodes.forEach((n) => {
          if (n instanceof Element) for (const fig of within(n, FIGURE)) tookPart.delete(fig);
        });
        r.addedNodes.forEach((n) => {
          if (n instanceof Element && n.isConnected) scan(n, now, true);
        });
      }
      // A figure whose text now holds a number counts as shown.
      const fig = target?.closest(FIGURE);
      if (fig instanceof HTMLElement) {
        const f = running.get(fig) ?? waiting.get(fig);
        if (f && !untouched(f)) {
          running.delete(fig);
          waiting.delete(fig);
        } else if (!f) consider(fig, now);
      }
    }
    flushStarts();
  });

  observer.observe(root, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ["data-screen", "d"],
  });
  scan(root, clock.now(), true);
  flushStarts();

  let query: MediaQueryList | null = null;
  const onReduced = () => {
    if (!query?.matches) return;
    stopAll();
    root.querySelectorAll(`[${WAIT}]`).forEach((v) => v.removeAttribute(WAIT));
  };
  try {
    query = typeof matchMedia === "function" ? matchMedia(REDUCED_MOTION_QUERY) : null;
    query?.addEventListener?.("change", onReduced);
  } catch {
    query = null;
  }

  return () => {
    observer.disconnect();
    viewObserver?.disconnect();
    visualObserver?.disconnect();
    for (const io of nearObservers.values()) io.disconnect();
    query?.removeEventListener?.("change", onReduced);
    if (frameId !== null) clock.cancel(frameId);
    stopAll();
    root.querySelectorAll(`[${WAIT}]`).forEach((v) => v.removeAttribute(WAIT));
  };
}

/**
 * Installs the document's one motion layer: figures count up and visuals grow
 * or draw in when a page or dialog opens, only once the user can see them.
 */
export function mountMotionLayer(
  root: Element = document.body,
  clock: MotionClock = defaultClock(),
): () => void {
  if (typeof MutationObserver !== "function") return () => {};
  if (current && current.root === root) {
    const layer = current;
    return () => {
      if (current === layer) {
        layer.dispose();
        current = null;
      }
    };
  }
  current?.dispose();
  const layer: Layer = { root, dispose: createLayer(root, clock) };
  current = layer;
  return () => {
    if (current === layer) {
      layer.dispose();
      current = null;
    }
  };
}
