// Reordering machine cards by dragging: press, pick-up, the lifted card following the
// pointer, neighbours gliding aside, auto-scroll at the edges, Escape, drop and settle.
// Only inline styles and Web Animations are touched while a drag runs.
import { REDUCED_MOTION_QUERY } from "../../theme/motion/reducedMotion";
import { scrollParent } from "../../theme/scrollParent";

export const DRAG = {
  mouseStartPx: 6,
  touchHoldMs: 320,
  touchSlopPx: 10,
  edgePx: 64,
  stepPx: 18,
  liftScale: 1.045,
  tiltLimitDeg: 5,
  glideMs: 340,
  glideEasing: "cubic-bezier(.2,1.22,.32,1)",
  settleMs: 460,
  settleEasing: "cubic-bezier(.3,1.5,.45,1)",
  touchClickGuardMs: 400,
} as const;

const NO_DRAG = "button, a, input, select, textarea, [contenteditable='true'], [data-no-drag]";
export const ARRANGING_CLASS = "zuvo-arranging-cards";

/** What the workspace does on each step; `move` and `cancel` must render before they return. */
export interface CardDragHost {
  pickUp: (key: string) => void;
  move: (dragged: string, target: string) => void;
  cancel: () => void;
  drop: () => void;
}

/** The page's window, clock and frames; tests hand in their own. */
export interface DragEnvironment {
  win: Window;
  now: () => number;
  requestFrame: (run: (at: number) => void) => number;
  cancelFrame: (id: number) => void;
}

export function browserDragEnvironment(win: Window = window): DragEnvironment {
  return {
    win,
    now: () => win.performance.now(),
    requestFrame: (run) => win.requestAnimationFrame(run),
    cancelFrame: (id) => win.cancelAnimationFrame(id),
  };
}

interface Press {
  key: string;
  card: HTMLElement;
  grid: HTMLElement;
  pointerId: number;
  touch: boolean;
  startX: number;
  startY: number;
  holdTimer?: ReturnType<typeof setTimeout>;
}

interface Slot {
  key: string;
  group: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Drag extends Press {
  group: string;
  ratio: number;
  grabX: number;
  grabY: number;
  scroller: HTMLElement | null;
  reduced: boolean;
  slots: Slot[];
  /** Which cards the slots were measured from. */
  drawn: string;
  x: number;
  y: number;
  lastX: number;
  lastAt: number;
  tilt: number;
  lastTarget: string | null;
  frame: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function cardsOf(grid: HTMLElement): HTMLElement[] {
  return Array.from(grid.children).filter(
    (child): child is HTMLElement => (child as HTMLElement).dataset?.dragKey !== undefined,
  );
}

/** The keys of the drawn cards: a grid that draws only the rows near the view changes them while it scrolls. */
function drawnCards(cards: readonly HTMLElement[]): string {
  return cards.map((card) => card.dataset.dragKey).join(",");
}

export class CardDragController {
  private press: Press | null = null;
  private drag: Drag | null = null;
  private settling = new WeakMap<HTMLElement, Animation>();

  constructor(
    private readonly host: CardDragHost,
    private readonly env: DragEnvironment = browserDragEnvironment(),
  ) {}

  /** Pointer down on a card whose parent is the grid. */
  onPointerDown(key: string, event: PointerEvent, card: HTMLElement): void {
    if (this.press || this.drag || event.button !== 0) return;
    const target = event.target as Element | null;
    const guarded = target?.closest?.(NO_DRAG);
    if (guarded && card.contains(guarded)) return;
    const grid = card.parentElement;
    if (!grid) return;
    const touch = event.pointerType === "touch";
    const press: Press = {
      key,
      card,
      grid,
      pointerId: event.pointerId,
      touch,
      startX: event.clientX,
      startY: event.clientY,
    };
    this.press = press;
    const { win } = this.env;
    win.addEventListener("pointermove", this.handleMove);
    win.addEventListener("pointerup", this.handleUp);
    win.addEventListener("pointercancel", this.handleUp);
    if (touch) {
      win.addEventListener("touchmove", this.handleTouchMove, { passive: false });
      win.addEventListener("contextmenu", this.handleContextMenu);
      press.holdTimer = setTimeout(() => {
        if (this.press !== press) return;
        win.navigator.vibrate?.(10);
        this.pickUp(press.startX, press.startY);
      }, DRAG.touchHoldMs);
    }
  }

  /** Ends everything at once, without animation. */
  dispose(): void {
    if (this.drag) this.finish(false);
    this.clearPress();
  }

  isDragging(): boolean {
    return this.drag !== null;
  }

  private readonly handleMove = (event: PointerEvent) => {
    const drag = this.drag;
    if (drag) {
      if (event.pointerId !== drag.pointerId) return;
      drag.x = event.clientX;
      drag.y = event.clientY;
      return;
    }
    const press = this.press;
    if (!press || event.pointerId !== press.pointerId) return;
    const moved = Math.hypot(event.clientX - press.startX, event.clientY - press.startY);
    if (press.touch) {
      // Moving before the hold ends means the user scrolls.
      if (moved > DRAG.touchSlopPx) this.clearPress();
    } else if (moved > DRAG.mouseStartPx) {
      this.pickUp(event.clientX, event.clientY);
    }
  };

  private readonly handleUp = (event: PointerEvent) => {
    if (this.drag) {
      if (event.pointerId === this.drag.pointerId) this.finish(true);
      return;
    }
    if (this.press && event.pointerId === this.press.pointerId) this.clearPress();
  };

  private readonly handleTouchMove = (event: TouchEvent) => {
    if (this.drag) event.preventDefault();
  };

  private readonly handleContextMenu = (event: Event) => {
    event.preventDefault();
  };

  private readonly handleKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || !this.drag) return;
    event.preventDefault();
    event.stopPropagation();
    const before = this.positions();
    this.host.cancel();
    this.glide(before);
    this.finish(true);
  };

  private clearPress(): void {
    const press = this.press;
    if (!press) return;
    clearTimeout(press.holdTimer);
    this.press = null;
    if (!this.drag) this.removeListeners();
  }

  private removeListeners(): void {
    const { win } = this.env;
    win.removeEventListener("pointermove", this.handleMove);
    win.removeEventListener("pointerup", this.handleUp);
    win.removeEventListener("pointercancel", this.handleUp);
    win.removeEventListener("touchmove", this.handleTouchMove);
    win.removeEventListener("contextmenu", this.handleContextMenu);
    win.removeEventListener("keydown", this.handleKey, true);
  }

  private pickUp(x: number, y: number): void {
    const press = this.press;
    if (!press) return;
    clearTimeout(press.holdTimer);
    this.press = null;
    const { card, grid } = press;
    const { win } = this.env;
    for (const other of cardsOf(grid))
      for (const animation of other.getAnimations?.() ?? []) animation.cancel();
    card.style.transform = "";
    const before = card.getBoundingClientRect();
    card.style.transform = "translateX(100px)";
    const shift = card.getBoundingClientRect().left - before.left;
    card.style.transform = "";
    const reduced = (() => {
      try {
        return win.matchMedia?.(REDUCED_MOTION_QUERY).matches === true;
      } catch {
        return false;
      }
    })();
    const drag: Drag = {
      ...press,
      group: card.dataset.dragGroup ?? "",
      ratio: shift > 1 ? shift / 100 : 1,
      grabX: x - before.left,
      grabY: y - before.top,
      scroller: scrollParent(card, win, true),
      reduced,
      slots: [],
      drawn: "",
      x,
      y,
      lastX: x,
      lastAt: this.env.now(),
      tilt: 0,
      lastTarget: null,
      frame: 0,
    };
    this.drag = drag;
    drag.slots = this.measureSlots(drag);
    card.style.zIndex = "30";
    card.style.transform = `scale(${DRAG.liftScale})`;
    win.document.documentElement.classList.add(ARRANGING_CLASS);
    win.addEventListener("keydown", this.handleKey, true);
    this.host.pickUp(drag.key);
    drag.frame = this.env.requestFrame(this.step);
  }

  private measureSlots(drag: Drag): Slot[] {
    const lifted = drag.card.style.transform;
    drag.card.style.transform = "";
    const origin = drag.grid.getBoundingClientRect();
    const cards = cardsOf(drag.grid);
    drag.drawn = drawnCards(cards);
    const slots = cards.map((card) => {
      const box = card.getBoundingClientRect();
      return {
        key: card.dataset.dragKey ?? "",
        group: card.dataset.dragGroup ?? "",
        left: box.left - origin.left,
        top: box.top - origin.top,
        width: box.width,
        height: box.height,
      };
    });
    drag.card.style.transform = lifted;
    return slots;
  }

  private positions(): Map<HTMLElement, DOMRect> {
    const out = new Map<HTMLElement, DOMRect>();
    const drag = this.drag;
    if (!drag) return out;
    for (const card of cardsOf(drag.grid))
      if (card !== drag.card) out.set(card, card.getBoundingClientRect());
    return out;
  }

  private glide(before: Map<HTMLElement, DOMRect>): void {
    const drag = this.drag;
    if (!drag || drag.reduced) return;
    for (const [card, was] of before) {
      const now = card.getBoundingClientRect();
      const dx = (was.left - now.left) / drag.ratio;
      const dy = (was.top - now.top) / drag.ratio;
      if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) continue;
      card.animate?.([{ transform: `translate(${dx}px,${dy}px)` }, { transform: "none" }], {
        duration: DRAG.glideMs,
        easing: DRAG.glideEasing,
      });
    }
  }

  private readonly step = (): void => {
    const drag = this.drag;
    if (!drag) return;
    const at = this.env.now();
    const elapsed = Math.max(1, at - drag.lastAt);
    const target = drag.reduced
      ? 0
      : clamp((6 * (drag.x - drag.lastX)) / elapsed, -DRAG.tiltLimitDeg, DRAG.tiltLimitDeg);
    drag.tilt += (target - drag.tilt) * 0.2;
    drag.lastX = drag.x;
    drag.lastAt = at;
    this.autoScroll(drag);
    if (drawnCards(cardsOf(drag.grid)) !== drag.drawn) drag.slots = this.measureSlots(drag);
    const origin = drag.grid.getBoundingClientRect();
    const px = drag.x - origin.left;
    const py = drag.y - origin.top;
    const slot = drag.slots.find(
      (s) => px >= s.left && px < s.left + s.width && py >= s.top && py < s.top + s.height,
    );
    if (slot && slot.key === drag.key) drag.lastTarget = null;
    else if (slot && slot.key !== drag.lastTarget && slot.group === drag.group) {
      const before = this.positions();
      this.host.move(drag.key, slot.key);
      drag.lastTarget = slot.key;
      drag.slots = this.measureSlots(drag);
      this.glide(before);
    }
    this.place(drag, origin);
    drag.frame = this.env.requestFrame(this.step);
  };

  private autoScroll(drag: Drag): void {
    const scroller = drag.scroller;
    if (!scroller) return;
    const box = scroller.getBoundingClientRect();
    let step = 0;
    if (drag.y < box.top + DRAG.edgePx)
      step = -Math.ceil(((box.top + DRAG.edgePx - drag.y) / DRAG.edgePx) * DRAG.stepPx);
    else if (drag.y > box.bottom - DRAG.edgePx)
      step = Math.ceil(((drag.y - (box.bottom - DRAG.edgePx)) / DRAG.edgePx) * DRAG.stepPx);
    if (step !== 0) scroller.scrollTop += clamp(step, -DRAG.stepPx, DRAG.stepPx);
  }

  private place(drag: Drag, origin: DOMRect): void {
    const own = drag.slots.find((s) => s.key === drag.key);
    if (!own) return;
    const tx = (drag.x - drag.grabX - (origin.left + own.left)) / drag.ratio;
    const ty = (drag.y - drag.grabY - (origin.top + own.top)) / drag.ratio;
    drag.card.style.transform = `translate(${tx}px,${ty}px) rotate(${drag.tilt.toFixed(2)}deg) scale(${DRAG.liftScale})`;
  }

  private finish(animate: boolean): void {
    const drag = this.drag;
    if (!drag) return;
    this.drag = null;
    this.env.cancelFrame(drag.frame);
    this.removeListeners();
    const { win } = this.env;
    win.document.documentElement.classList.remove(ARRANGING_CLASS);
    const { card } = drag;
    const from = card.style.transform;
    card.style.transform = "";
    if (animate && !drag.reduced && from && typeof card.animate === "function") {
      const settle = card.animate([{ transform: from }, { transform: "none" }], {
        duration: DRAG.settleMs,
        easing: DRAG.settleEasing,
      });
      this.settling.set(card, settle);
      settle.onfinish = () => {
        if (this.settling.get(card) === settle && this.drag?.card !== card) card.style.zIndex = "";
      };
    } else {
      card.style.zIndex = "";
    }
    this.swallowNextClick(drag.touch);
    this.host.drop();
  }

  // The drop must not also open the machine under the pointer.
  private swallowNextClick(touch: boolean): void {
    const { win } = this.env;
    const swallow = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
      win.removeEventListener("click", swallow, true);
    };
    win.addEventListener("click", swallow, true);
    setTimeout(
      () => win.removeEventListener("click", swallow, true),
      touch ? DRAG.touchClickGuardMs : 0,
    );
  }
}
