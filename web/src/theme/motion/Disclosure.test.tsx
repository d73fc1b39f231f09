import { cleanup, act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { Disclosure } from "./Disclosure";
import { RevealOnReady } from "./RevealOnReady";
import { installFakeMedia, type FakeMedia } from "../../testing/fakeMedia";

let media: FakeMedia;
beforeEach(() => {
  vi.useFakeTimers();
  media = installFakeMedia();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  media.restore();
});

function Order() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button aria-controls="order-7" onClick={() => setOpen((o) => !o)}>
        Details
      </button>
      <Disclosure open={open} id="order-7" label="Order details">
        <button onClick={() => setOpen(false)}>Close</button>
      </Disclosure>
    </>
  );
}

describe("disclosure", () => {
  it("returns focus to its opener and goes inert while it closes", () => {
    const view = render(<Order />);
    const inner = view.getByText("Close");
    inner.focus();
    fireEvent.click(inner);
    const region = document.getElementById("order-7")!;
    expect(document.activeElement).toBe(view.getByText("Details"));
    expect(region.hasAttribute("inert")).toBe(true);
    expect(region.getAttribute("aria-hidden")).toBe("true");
    act(() => vi.advanceTimersByTime(180));
    expect(document.getElementById("order-7")).toBeNull();
  });

  it("opens to a labelled region, and switches at once with reduced motion", () => {
    media.set("(prefers-reduced-motion: reduce)", true);
    const view = render(<Order />);
    fireEvent.click(view.getByText("Details"));
    expect(document.getElementById("order-7")).toBeNull();
    fireEvent.click(view.getByText("Details"));
    expect(view.getByRole("region", { name: "Order details" })).toBeTruthy();
  });
});

describe("reveal on ready", () => {
  it("plays once when loading ends while ready, and not with reduced motion", () => {
    const { container, rerender } = render(<RevealOnReady pending ready className="x" />);
    rerender(<RevealOnReady pending={false} ready className="x" />);
    const el = container.firstElementChild!;
    expect(el.className).toBe("x zuvo-reveal");
    fireEvent.animationEnd(el);
    expect(el.className).toBe("x");
    media.set("(prefers-reduced-motion: reduce)", true);
    rerender(<RevealOnReady pending ready className="x" />);
    rerender(<RevealOnReady pending={false} ready className="x" />);
    expect(el.className).toBe("x");
  });
});
