import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BLOOM_ID, cancelSkinTransition, runSkinTransition } from "./skinTransition";
import { installFakeMedia, type FakeMedia } from "../testing/fakeMedia";
import { nextSkinIndex, SkinChooser, SKIN_SLOT_ID } from "./SkinChooser";

interface FakeAnimation {
  onfinish: (() => void) | null;
  cancel: () => void;
  id: string;
}

// Animations finish only when the test says so.
function fakeAnimate(started: FakeAnimation[]) {
  return function animate(this: Element) {
    const a: FakeAnimation = { onfinish: null, cancel: vi.fn(), id: "" };
    started.push(a);
    return a as unknown as Animation;
  };
}

let media: FakeMedia;
let root: HTMLElement;
let started: FakeAnimation[];

beforeEach(() => {
  vi.useFakeTimers();
  media = installFakeMedia();
  root = document.createElement("div");
  root.id = "root";
  document.body.appendChild(root);
  started = [];
  HTMLElement.prototype.animate = fakeAnimate(started);
  HTMLElement.prototype.getAnimations = () => [];
});

afterEach(() => {
  cleanup();
  cancelSkinTransition();
  root.remove();
  media.restore();
  vi.useRealTimers();
  delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
  delete (HTMLElement.prototype as Partial<HTMLElement>).getAnimations;
});

const bloom = () => document.getElementById(BLOOM_ID);

describe("skin transition", () => {
  it("switches at once without a bloom when the user prefers reduced motion", () => {
    media.set("(prefers-reduced-motion: reduce)", true);
    const apply = vi.fn();
    runSkinTransition(apply, { x: 10, y: 10 });
    expect(apply).toHaveBeenCalledTimes(1);
    expect(bloom()).toBeNull();
    expect(started).toHaveLength(0);
  });

  it("switches at once when the page has no root", () => {
    root.remove();
    const apply = vi.fn();
    runSkinTransition(apply);
    expect(apply).toHaveBeenCalledTimes(1);
    expect(bloom()).toBeNull();
  });

  it("sets the skin when the dimming ends and clears up after the return", () => {
    const apply = vi.fn();
    runSkinTransition(apply, { x: 0, y: 0 });
    expect(bloom()).not.toBeNull();
    expect(bloom()?.getAttribute("aria-hidden")).toBe("true");
    const [, dim] = started;
    expect(apply).not.toHaveBeenCalled();
    dim.onfinish?.();
    expect(apply).toHaveBeenCalledTimes(1);
    started[2].onfinish?.();
    expect(bloom()).toBeNull();
    expect(root.style.willChange).toBe("");
  });

  it("ends two quick choices on the second skin with no bloom left", () => {
    let skin = "minimalism";
    runSkinTransition(() => (skin = "plain"));
    runSkinTransition(() => (skin = "liquidglass"));
    expect(document.querySelectorAll(`#${BLOOM_ID}`)).toHaveLength(1);
    started[1].onfinish?.(); // the first dimming finishing late changes nothing
    expect(skin).toBe("minimalism");
    started[3].onfinish?.();
    started[4].onfinish?.();
    expect(skin).toBe("liquidglass");
    expect(bloom()).toBeNull();
    vi.advanceTimersByTime(2000);
    expect(skin).toBe("liquidglass");
  });

  it("still applies the choice when the animations stall", () => {
    const apply = vi.fn();
    runSkinTransition(apply);
    vi.advanceTimersByTime(1800);
    expect(apply).toHaveBeenCalledTimes(1);
    expect(bloom()).toBeNull();
    expect(root.style.opacity).toBe("");
  });
});

describe("skin chooser", () => {
  it.each([
    ["ArrowRight", 0, 3, 1],
    ["ArrowRight", 5, 3, 5],
    ["ArrowLeft", 0, 3, 0],
    ["ArrowDown", 1, 3, 4],
    ["ArrowDown", 4, 3, 5],
    ["ArrowUp", 4, 3, 1],
    ["ArrowUp", 2, 3, 0],
    ["ArrowDown", 2, 1, 3],
    ["Home", 2, 3, null],
  ])("%s from card %i with %i columns goes to %s", (key, index, columns, next) => {
    expect(nextSkinIndex(key, index, columns, 6)).toBe(next);
  });

  it("draws nothing without the settings slot, and appears when the slot does", async () => {
    const view = render(<SkinChooser skin="plain" setSkin={() => {}} theme="dark" />);
    expect(view.container.innerHTML).toBe("");
    expect(document.querySelector("[role=radiogroup]")).toBeNull();
    const slot = document.createElement("div");
    slot.id = SKIN_SLOT_ID;
    await act(async () => {
      document.body.appendChild(slot);
    });
    expect(slot.querySelector("[role=radiogroup]")).not.toBeNull();
    await act(async () => slot.remove());
    expect(document.querySelector("[role=radiogroup]")).toBeNull();
  });

  it("draws one radio per skin into the slot with a roving tab stop", () => {
    const slot = document.createElement("div");
    slot.id = SKIN_SLOT_ID;
    document.body.appendChild(slot);
    media.set("(prefers-reduced-motion: reduce)", true);
    const setSkin = vi.fn();
    try {
      const view = render(<SkinChooser skin="plain" setSkin={setSkin} theme="dark" />);
      const radios = view.getAllByRole("radio");
      expect(radios).toHaveLength(6);
      expect(radios.map((r) => r.tabIndex)).toEqual([-1, 0, -1, -1, -1, -1]);
      expect(radios[1].getAttribute("aria-checked")).toBe("true");
      expect(radios[4].getAttribute("aria-label")).toBe(
        "Liquid — Glass with a highlight that drifts across it, like a real wet pane.",
      );
      expect(view.getByRole("radiogroup", { name: "Theme" })).toBeTruthy();
      radios[1].focus();
      fireEvent.keyDown(radios[1], { key: "ArrowRight" });
      expect(document.activeElement).toBe(radios[2]);
      fireEvent.click(radios[5]);
      expect(setSkin).toHaveBeenCalledWith("skeuomorphism");
    } finally {
      slot.remove();
    }
  });
});
