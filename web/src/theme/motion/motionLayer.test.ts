import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountMotionLayer } from "./motionLayer";
import { FakeIntersections, ManualClock } from "../../testing/fakeObservers";
import { installFakeMedia, type FakeMedia } from "../../testing/fakeMedia";

const REDUCED = "(prefers-reduced-motion: reduce)";
const settle = () => new Promise((r) => setTimeout(r, 0));

let clock: ManualClock;
let media: FakeMedia;
let io: FakeIntersections | null;
let dispose: () => void;
let host: HTMLElement;
let drawn: Element[];

function page(html: string): HTMLElement {
  const el = document.createElement("section");
  el.className = "zuvo-page";
  el.innerHTML = html;
  host.appendChild(el);
  return el;
}

const fig = (root: ParentNode, i = 0) => root.querySelectorAll<HTMLElement>("[data-rise]")[i];

function start(withIO: boolean) {
  io = withIO ? new FakeIntersections() : null;
  io?.install();
  dispose = mountMotionLayer(host, clock);
}

beforeEach(() => {
  clock = new ManualClock();
  media = installFakeMedia();
  host = document.createElement("div");
  document.body.appendChild(host);
  drawn = [];
  Element.prototype.animate = function (this: Element) {
    drawn.push(this);
    return { id: "", cancel: () => {} } as unknown as Animation;
  };
  Element.prototype.getAnimations = () => [];
});

afterEach(() => {
  dispose?.();
  io?.restore();
  media.restore();
  host.remove();
  delete (Element.prototype as Partial<Element>).animate;
  delete (Element.prototype as Partial<Element>).getAnimations;
});

describe("count-up figures", () => {
  it("counts a South Asian figure up in its own grouping and ends on its exact text", async () => {
    start(false);
    const p = page("<b data-rise>12,34,567</b>");
    await settle();
    const seen: string[] = [];
    for (let t = 0; t < 1300; t += 50) {
      clock.advance(50);
      seen.push(fig(p).textContent ?? "");
    }
    expect(seen[0]).toBe("0");
    expect(seen.some((s) => /^\d{1,2},\d\d,\d{3}$/.test(s) && s !== "12,34,567")).toBe(true);
    expect(seen.every((s) => !/^\d+,\d{3},\d{3}$/.test(s))).toBe(true);
    expect(fig(p).textContent).toBe("12,34,567");
  });

  it.each(["0", "—", "0.0%"])("leaves %j still", async (text) => {
    start(false);
    const p = page(`<b data-rise>${text}</b>`);
    await settle();
    clock.advance(200);
    expect(fig(p).textContent).toBe(text);
  });

  it("counts a number that arrives soon after the page opened, but not one 5 seconds late", async () => {
    start(false);
    const p = page("<b data-rise>—</b><i data-rise>—</i>");
    await settle();
    clock.advance(1000);
    fig(p, 0).firstChild!.textContent = "840";
    await settle();
    clock.advance(4000);
    fig(p, 1).firstChild!.textContent = "620";
    await settle();
    expect(fig(p, 0).textContent).toBe("840");
    clock.advance(100);
    expect(fig(p, 1).textContent).toBe("620");
  });

  it("stops and keeps a text that someone else writes during the run", async () => {
    start(false);
    const p = page("<b data-rise>5,000</b>");
    await settle();
    clock.advance(400);
    fig(p).firstChild!.textContent = "5,010";
    await settle();
    clock.advance(1200);
    expect(fig(p).textContent).toBe("5,010");
  });

  it("staggers figures that start together by document order", async () => {
    start(false);
    const p = page("<b data-rise>100</b><b data-rise>100</b><b data-rise>100</b>");
    await settle();
    clock.advance(16);
    clock.advance(120, 120);
    const early = [0, 1, 2].map((i) => fig(p, i).textContent);
    expect(early[0]).not.toBe("0");
    expect(early[2]).toBe("0");
    clock.advance(1200);
    expect([0, 1, 2].map((i) => fig(p, i).textContent)).toEqual(["100", "100", "100"]);
  });

  it("does nothing with reduced motion", async () => {
    media.set(REDUCED, true);
    start(true);
    const p = page('<b data-rise>1,200</b><div><span class="zuvo-m-grow"></span></div>');
    await settle();
    clock.advance(300);
    expect(fig(p).textContent).toBe("1,200");
    expect(p.querySelector("[data-m-wait]")).toBeNull();
  });

  it("returns a running figure to its text when reduced motion is switched on", async () => {
    start(false);
    const p = page("<b data-rise>900</b>");
    await settle();
    clock.advance(400);
    expect(fig(p).textContent).not.toBe("900");
    media.set(REDUCED, true);
    expect(fig(p).textContent).toBe("900");
  });

  it("waits for a figure far down a list until it is near, then in view", async () => {
    start(true);
    const p = page("<b data-rise>1,000</b><b data-rise>2,000</b>");
    await settle();
    clock.advance(2000);
    expect(fig(p, 1).textContent).toBe("2,000");
    io!.show([fig(p, 1)], { near: true });
    expect(fig(p, 1).textContent).toBe("0");
    clock.advance(500);
    expect(fig(p, 1).textContent).toBe("0");
    io!.show([fig(p, 0), fig(p, 1)]);
    clock.advance(100, 100);
    expect(fig(p, 0).textContent).not.toBe("1,000");
    clock.advance(1200);
    expect([fig(p, 0).textContent, fig(p, 1).textContent]).toEqual(["1,000", "2,000"]);
  });

  it("counts the page's figures again when its screen changes", async () => {
    start(false);
    const p = page("<b data-rise>300</b>");
    await settle();
    clock.advance(1500);
    expect(fig(p).textContent).toBe("300");
    clock.advance(10000);
    p.setAttribute("data-screen", "alerts");
    await settle();
    clock.advance(150, 150);
    expect(fig(p).textContent).not.toBe("300");
    clock.advance(1200);
    expect(fig(p).textContent).toBe("300");
  });

  it("puts every figure back and lets go of every visual when disposed", async () => {
    start(true);
    const p = page('<b data-rise>7,500</b><div><span class="zuvo-m-ring"></span></div>');
    await settle();
    io!.show([fig(p)]);
    clock.advance(400);
    expect(p.querySelector("[data-m-wait]")).not.toBeNull();
    dispose();
    expect(fig(p).textContent).toBe("7,500");
    expect(p.querySelector("[data-m-wait]")).toBeNull();
  });
});

describe("visuals", () => {
  it("holds bars and lines until their parent is a fifth visible, then draws the line", async () => {
    start(true);
    const p = page(
      '<div class="chart"><svg data-draw><path d="M0 0 L10 10"></path></svg><span class="zuvo-m-grow"></span></div>',
    );
    await settle();
    const chart = p.querySelector(".chart")!;
    expect(chart.querySelectorAll("[data-m-wait]")).toHaveLength(2);
    io!.show([chart], { ratio: 0.1 });
    expect(chart.querySelectorAll("[data-m-wait]")).toHaveLength(2);
    io!.show([chart], { ratio: 0.2 });
    expect(chart.querySelectorAll("[data-m-wait]")).toHaveLength(0);
    expect(drawn).toEqual([chart.querySelector("[data-draw]")]);
  });

  it("lets a tall parent go as soon as any of it shows", async () => {
    start(true);
    const p = page('<div class="tall"><span class="zuvo-m-grow"></span></div>');
    await settle();
    io!.show([p.querySelector(".tall")!], { ratio: 0.05, height: window.innerHeight });
    expect(p.querySelector("[data-m-wait]")).toBeNull();
  });

  it("draws a line when its path first gets a shape after the visual was let go", async () => {
    start(false);
    const p = page("<svg data-draw><path></path></svg>");
    await settle();
    expect(drawn).toEqual([]);
    p.querySelector("path")!.setAttribute("d", "M0 0 L5 5");
    await settle();
    expect(drawn).toEqual([p.querySelector("[data-draw]")]);
    p.querySelector("path")!.setAttribute("d", "M0 0 L6 6");
    await settle();
    expect(drawn).toHaveLength(1);
  });
});

describe("mounting", () => {
  it("keeps one layer per document, and an old disposer leaves a newer layer alone", async () => {
    start(false);
    const again = mountMotionLayer(host, clock);
    const p = page("<b data-rise>400</b>");
    await settle();
    clock.advance(200);
    expect(fig(p).textContent).not.toBe("400");
    const other = document.createElement("div");
    document.body.appendChild(other);
    const second = mountMotionLayer(other, clock);
    expect(fig(p).textContent).toBe("400");
    again();
    dispose();
    const q = document.createElement("section");
    q.className = "zuvo-page";
    q.innerHTML = "<b data-rise>800</b>";
    other.appendChild(q);
    await settle();
    clock.advance(200);
    expect(fig(q).textContent).not.toBe("800");
    second();
    expect(fig(q).textContent).toBe("800");
    other.remove();
  });

  it("disposes the layer through the second disposer while it is current", async () => {
    start(false);
    mountMotionLayer(host, clock)();
    const p = page("<b data-rise>400</b>");
    await settle();
    clock.advance(200);
    expect(fig(p).textContent).toBe("400");
  });
});
