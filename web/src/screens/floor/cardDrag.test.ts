import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ARRANGING_CLASS,
  CardDragController,
  type CardDragHost,
  type DragEnvironment,
} from "./cardDrag";

const SLOT_W = 100;
const SLOT_H = 50;

/** A card in a row of 100 × 50 px slots, placed by its position in the grid like a layout would. */
function addCard(grid: HTMLElement, key: string, group: string) {
  const card = document.createElement("article");
  card.dataset.dragKey = key;
  card.dataset.dragGroup = group;
  card.innerHTML = "<span>name</span><button>pin</button>";
  card.getBoundingClientRect = () => {
    const index = Array.from(grid.children).indexOf(card);
    const shifted = card.style.transform === "translateX(100px)" ? 100 : 0;
    return new DOMRect(index * SLOT_W + shifted, 0, SLOT_W, SLOT_H);
  };
  grid.appendChild(card);
}

function makeGrid(groups: string[]) {
  const grid = document.createElement("div");
  grid.getBoundingClientRect = () => new DOMRect(0, 0, SLOT_W * 10, SLOT_H);
  groups.forEach((group, i) => addCard(grid, `K${i}`, group));
  document.body.appendChild(grid);
  return grid;
}

const cardAt = (grid: HTMLElement, key: string) =>
  grid.querySelector<HTMLElement>(`[data-drag-key="${key}"]`)!;

function pointer(
  type: string,
  x: number,
  y: number,
  o: { id?: number; kind?: string; button?: number; target?: Element } = {},
) {
  const event = new MouseEvent(type, {
    clientX: x,
    clientY: y,
    button: o.button ?? 0,
    bubbles: true,
    cancelable: true,
  });
  Object.defineProperty(event, "pointerId", { value: o.id ?? 1 });
  Object.defineProperty(event, "pointerType", { value: o.kind ?? "mouse" });
  if (o.target) Object.defineProperty(event, "target", { value: o.target });
  return event as PointerEvent;
}

function setup(groups = ["floor", "floor", "floor", "pinned"]) {
  const grid = makeGrid(groups);
  const frames: Array<() => void> = [];
  let clock = 0;
  const env: DragEnvironment = {
    win: window,
    now: () => (clock += 16),
    requestFrame: (run) => frames.push(() => run(clock)),
    cancelFrame: () => {},
  };
  const host: CardDragHost = {
    pickUp: vi.fn(),
    // The workspace re-renders the grid in the new order before the controller measures again.
    move: vi.fn((dragged: string, target: string) => {
      const card = cardAt(grid, dragged);
      const over = cardAt(grid, target);
      const draggedIndex = Array.from(grid.children).indexOf(card);
      const targetIndex = Array.from(grid.children).indexOf(over);
      grid.insertBefore(card, draggedIndex < targetIndex ? over.nextSibling : over);
    }),
    cancel: vi.fn(),
    drop: vi.fn(),
  };
  const controller = new CardDragController(host, env);
  const frame = () => frames.splice(0).forEach((run) => run());
  const press = (key: string, x: number, o: Parameters<typeof pointer>[3] = {}) => {
    const card = cardAt(grid, key);
    controller.onPointerDown(
      key,
      pointer("pointerdown", x, 20, { target: card.firstElementChild!, ...o }),
      card,
    );
  };
  const move = (x: number, o: Parameters<typeof pointer>[3] = {}) =>
    window.dispatchEvent(pointer("pointermove", x, 20, o));
  const up = (x: number) => window.dispatchEvent(pointer("pointerup", x, 20));
  const order = () => Array.from(grid.children).map((c) => (c as HTMLElement).dataset.dragKey);
  return { grid, host, controller, frame, press, move, up, order };
}

afterEach(() => {
  document.body.innerHTML = "";
  document.documentElement.className = "";
});

describe("CardDragController with a mouse", () => {
  it("picks up after 6 px, moves over a card of its group and drops without opening the card", () => {
    const t = setup();
    t.press("K0", 50);
    t.move(54);
    expect(t.host.pickUp).not.toHaveBeenCalled();
    t.move(60);
    expect(t.host.pickUp).toHaveBeenCalledWith("K0");
    expect(document.documentElement.classList.contains(ARRANGING_CLASS)).toBe(true);
    t.move(250);
    t.frame();
    expect(t.host.move).toHaveBeenCalledWith("K0", "K2");
    expect(t.order()).toEqual(["K1", "K2", "K0", "K3"]);
    // Staying over the same target does not move again.
    t.frame();
    expect(t.host.move).toHaveBeenCalledTimes(1);
    t.up(250);
    expect(t.host.drop).toHaveBeenCalled();
    expect(document.documentElement.classList.contains(ARRANGING_CLASS)).toBe(false);
    expect(cardAt(t.grid, "K0").style.transform).toBe("");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    cardAt(t.grid, "K0").dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
  });

  it("never moves a card across the pinned and unpinned groups", () => {
    const t = setup();
    t.press("K2", 250);
    t.move(260);
    t.move(350);
    t.frame();
    expect(t.host.move).not.toHaveBeenCalled();
    expect(t.order()).toEqual(["K0", "K1", "K2", "K3"]);
  });

  it("puts the order back on Escape and stops the key there", () => {
    const t = setup();
    t.press("K0", 50);
    t.move(60);
    t.move(150);
    t.frame();
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    const later = vi.fn();
    window.addEventListener("keydown", later);
    document.body.dispatchEvent(escape);
    window.removeEventListener("keydown", later);
    expect(escape.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
    expect(t.host.cancel).toHaveBeenCalled();
    expect(t.host.drop).toHaveBeenCalled();
    expect(t.controller.isDragging()).toBe(false);
  });

  it("finds the cards a scrolling grid draws only after the pick-up", () => {
    const t = setup(["floor", "floor", "floor"]);
    t.press("K0", 50);
    t.move(60);
    // The grid scrolled: its first card is no longer drawn and the next one is.
    cardAt(t.grid, "K1").remove();
    addCard(t.grid, "K3", "floor");
    t.move(250);
    t.frame();
    expect(t.host.move).toHaveBeenCalledWith("K0", "K3");
  });

  it.each<[string, Parameters<typeof pointer>[3]]>([
    ["a press on a button inside the card", { target: undefined }],
    ["the secondary button", { button: 2 }],
  ])("ignores %s", (name, o) => {
    const t = setup();
    const card = cardAt(t.grid, "K0");
    const target = name.startsWith("a press")
      ? card.querySelector("button")!
      : card.firstElementChild!;
    t.controller.onPointerDown("K0", pointer("pointerdown", 50, 20, { ...o, target }), card);
    t.move(90);
    expect(t.host.pickUp).not.toHaveBeenCalled();
  });

  it("ends a running drag without animation when the page goes away", () => {
    const t = setup();
    t.press("K0", 50);
    t.move(60);
    t.controller.dispose();
    expect(t.host.drop).toHaveBeenCalled();
    expect(document.documentElement.classList.contains(ARRANGING_CLASS)).toBe(false);
    t.move(250);
    t.frame();
    expect(t.host.move).not.toHaveBeenCalled();
  });
});

describe("CardDragController with touch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("picks up after the hold and lets an early move scroll instead", () => {
    const vibrate = vi.fn();
    Object.defineProperty(window.navigator, "vibrate", { value: vibrate, configurable: true });
    const t = setup();
    t.press("K1", 150, { kind: "touch" });
    t.move(163, { kind: "touch" });
    vi.advanceTimersByTime(400);
    expect(t.host.pickUp).not.toHaveBeenCalled();

    t.press("K1", 150, { kind: "touch" });
    vi.advanceTimersByTime(319);
    expect(t.host.pickUp).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(t.host.pickUp).toHaveBeenCalledWith("K1");
    expect(vibrate).toHaveBeenCalledWith(10);
    const touchMove = new Event("touchmove", { cancelable: true });
    window.dispatchEvent(touchMove);
    expect(touchMove.defaultPrevented).toBe(true);
  });
});
