import { beforeEach, describe, expect, it } from "vitest";
import {
  applyUiScale,
  normalizeUiScale,
  readUiScale,
  stepUiScale,
  UI_SCALE_KEY,
  uiScaleLabel,
} from "./uiScale";
import { breakStorage } from "../testing/fakeMedia";

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute("style");
});

describe("display scale", () => {
  it.each([
    [1.04, 1],
    [1.56, 1.5],
    [0.64, 0.7],
    [1.25, 1.3],
    [0.85, 0.9],
    [1.149, 1.1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [3, 1.5],
  ])("%d normalises to %d", (value, want) => {
    expect(normalizeUiScale(value)).toBe(want);
  });

  it.each([
    [null, 1],
    ["", 1],
    ["big", 1],
    ["1.2", 1.2],
    ["0.2", 0.7],
    ["1.26", 1.3],
  ])("stored %j reads as %d", (text, want) => {
    if (text !== null) localStorage.setItem(UI_SCALE_KEY, text);
    expect(readUiScale()).toBe(want);
  });

  it("zooms the document, and removes the zoom at exactly 1", () => {
    expect(applyUiScale(1.24)).toBe(1.2);
    expect(root.style.zoom).toBe("1.2");
    expect(root.style.getPropertyValue("--ui-scale")).toBe("1.2");
    expect(localStorage.getItem(UI_SCALE_KEY)).toBe("1.2");
    expect(applyUiScale(1.04)).toBe(1);
    expect(root.style.zoom).toBe("");
    expect(root.style.getPropertyValue("--ui-scale")).toBe("1");
  });

  it("steps from the stored value and stops at the bounds", () => {
    localStorage.setItem(UI_SCALE_KEY, "1.4");
    expect(stepUiScale(1)).toBe(1.5);
    expect(stepUiScale(1)).toBe(1.5);
    localStorage.setItem(UI_SCALE_KEY, "0.8");
    expect(stepUiScale(-1)).toBe(0.7);
    expect(stepUiScale(-1)).toBe(0.7);
    expect(stepUiScale(3)).toBe(1);
  });

  it("still applies when storage refuses", () => {
    const repair = breakStorage();
    try {
      expect(readUiScale()).toBe(1);
      expect(applyUiScale(0.9)).toBe(0.9);
    } finally {
      repair();
    }
    expect(root.style.zoom).toBe("0.9");
  });

  it.each([
    [1, "100%"],
    [0.7, "70%"],
    [1.3, "130%"],
  ])("labels %d as %s", (value, label) => {
    expect(uiScaleLabel(value)).toBe(label);
  });
});
