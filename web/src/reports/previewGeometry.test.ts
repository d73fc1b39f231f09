// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  INVALID_PDF_TEXT,
  PREVIEW_UNAVAILABLE_TEXT,
  canvasPixelRatio,
  canvasPixels,
  isStoppedRender,
  loadFailure,
  paperArea,
  previewScale,
  typedPage,
  zoomedScale,
} from "./previewGeometry";

const named = (name: string) => Object.assign(new Error("x"), { name });
// A landscape A4 page at scale 1, in CSS pixels.
const A4 = { width: 842, height: 595 };

describe("preview scale", () => {
  it.each([
    ["page, limited by height", "page", { width: 1000, height: 500 }, 500 / 595],
    ["page, limited by width", "page", { width: 421, height: 900 }, 0.5],
    ["width", "width", { width: 421, height: 100 }, 0.5],
    ["manual zoom", null, { width: 421, height: 100 }, 1.75],
  ] as const)("%s", (_name, fit, area, scale) => {
    expect(previewScale(fit, area, A4, 1.75)).toBeCloseTo(scale, 10);
  });

  it("leaves a 32-pixel margin and at least one pixel", () => {
    expect(paperArea(632, 532)).toEqual({ width: 600, height: 500 });
    expect(paperArea(10, 32)).toEqual({ width: 1, height: 1 });
  });
});

describe("canvas pixel ratio", () => {
  it.each([
    ["unknown device ratio", undefined, { width: 800, height: 600 }, 1],
    ["ratio 1.5", 1.5, { width: 800, height: 600 }, 1.5],
    ["ratio 3 on a small page", 3, { width: 800, height: 600 }, 2],
  ])("%s", (_name, device, scaled, ratio) => {
    expect(canvasPixelRatio(device, scaled)).toBe(ratio);
  });

  it("keeps a large page at ratio 3 within 8 megapixels", () => {
    const scaled = { width: 842 * 3, height: 595 * 3 };
    const ratio = canvasPixelRatio(3, scaled);
    expect(ratio).toBeLessThan(2);
    const pixels = canvasPixels(scaled, ratio);
    expect(pixels.width * pixels.height).toBeLessThanOrEqual(8_000_000);
  });

  it("never makes an empty canvas", () => {
    expect(canvasPixels({ width: 0.2, height: 0.4 }, 1)).toEqual({ width: 1, height: 1 });
  });
});

describe("zoom and page field", () => {
  it.each([
    [0.2, -1, 0.1],
    [0.3, -1, 0.1],
    [2.9, 1, 3],
    [1, 1, 1.25],
    [1, -1, 0.75],
  ] as const)("%f stepped %i gives %f", (scale, direction, next) => {
    expect(zoomedScale(scale, direction)).toBeCloseTo(next, 10);
  });

  it.each([
    ["0", undefined],
    ["4", undefined],
    ["-1", undefined],
    ["1.5", undefined],
    ["", undefined],
    ["abc", undefined],
    ["1", 1],
    [" 3 ", 3],
  ])("typing %j in a 3-page document gives %j", (text, page) => {
    expect(typedPage(text, 3)).toBe(page);
  });
});

describe("failures", () => {
  it.each([
    ["InvalidPDFException", true, INVALID_PDF_TEXT],
    ["MissingPDFException", false, PREVIEW_UNAVAILABLE_TEXT],
    ["Error", false, PREVIEW_UNAVAILABLE_TEXT],
  ])("a load failure named %s", (name, invalid, sentence) => {
    expect(loadFailure(named(name))).toEqual({ invalid, sentence });
  });

  it("tells a stopped render from a failed one", () => {
    expect(isStoppedRender(named("RenderingCancelledException"))).toBe(true);
    expect(isStoppedRender(named("AbortException"))).toBe(true);
    expect(isStoppedRender(named("UnknownErrorException"))).toBe(false);
    expect(isStoppedRender("cancelled")).toBe(false);
  });
});
