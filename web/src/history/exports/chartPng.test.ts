import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MINUTE_MS, setFactoryTimeZone } from "../../runtime/time";
import {
  drawChartPicture,
  pngAxisLabels,
  pngValueTop,
  renderChartPng,
  type ChartPicture,
} from "./chartPng";

const START = Date.UTC(2026, 1, 5, 2, 30); // 8:00 AM in Kolkata

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => {
  setFactoryTimeZone(null);
  vi.restoreAllMocks();
});

/** A 2D context that writes down the texts it is asked to draw and the arcs of the roll marks. */
function recordingContext() {
  const texts: { text: string; x: number; y: number; align: string; fill: string }[] = [];
  const arcs: number[] = [];
  const ops: string[] = [];
  const state = { textAlign: "start", fillStyle: "", font: "" };
  const ctx = new Proxy(state as Record<string, unknown>, {
    get(target, prop: string) {
      if (prop in target) return target[prop];
      if (prop === "fillText")
        return (text: string, x: number, y: number) =>
          texts.push({
            text,
            x,
            y,
            align: String(target.textAlign),
            fill: String(target.fillStyle),
          });
      if (prop === "measureText") return (text: string) => ({ width: text.length * 7 });
      if (prop === "arc") return (x: number) => arcs.push(x);
      if (prop === "createLinearGradient") return () => ({ addColorStop: () => {} });
      return (...args: unknown[]) => ops.push(`${prop}(${args.join(",")})`);
    },
    set(target, prop: string, value) {
      target[prop] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, texts, arcs, ops };
}

const picture = (fields: Partial<ChartPicture> = {}): ChartPicture => ({
  machineName: "A-01",
  factoryName: "Shree Knits",
  shiftLabel: "Shift A",
  unit: "RPM",
  points: [
    { ts: START, value: 9 },
    { ts: START + 30 * MINUTE_MS, value: 4 },
  ],
  stops: [],
  rolls: [],
  viewStartMs: START,
  viewEndMs: START + 50 * MINUTE_MS,
  averageValue: 6.5,
  summary: "avg 6.5 RPM · max 9.0 RPM · running 100% · 2 readings",
  stampMs: START,
  ...fields,
});

describe("the picture's value axis", () => {
  it.each([
    [9, 15],
    [0, 2],
    [0.5, 2],
    [17.9, 25],
    [446, 500],
    [447, 600],
    [Number.NaN, 10],
  ])("a largest value of %d tops out at %d", (largest, top) => {
    expect(pngValueTop(largest)).toBe(top);
  });

  it.each([
    [15, ["0.0", "3.8", "7.5", "11.3", "15.0"]],
    [20, ["0", "5", "10", "15", "20"]],
    [30, ["0", "8", "15", "23", "30"]],
  ])("a top of %d is labelled %j", (top, labels) => {
    expect(pngAxisLabels(top)).toEqual(labels);
  });
});

describe("drawChartPicture", () => {
  it("labels the axis of a largest speed of 9 up to 15, right-aligned at x 66", () => {
    const { ctx, texts } = recordingContext();
    drawChartPicture(ctx, picture());
    const labels = texts.filter((t) => t.x === 66);
    expect(labels.map((t) => t.text)).toEqual(["0.0", "3.8", "7.5", "11.3", "15.0"]);
    expect(labels.every((t) => t.align === "right")).toBe(true);
  });

  it("draws the header, the average, the time axis, the legend and the zone note", () => {
    const { ctx, texts } = recordingContext();
    drawChartPicture(ctx, picture());
    const shown = texts.map((t) => t.text);
    expect(shown).toEqual(
      expect.arrayContaining([
        "A-01",
        "Shree Knits · Shift A",
        "Zuvo Vizedov Arozov",
        "5 Feb 2026 8:00 AM",
        "avg 6.5 RPM",
        "RPM",
        "stopped",
        "roll ended",
        "Times shown in factory time (Asia/Kolkata)",
      ]),
    );
    const times = texts.filter((t) => t.y === 108 + 528 + 26);
    expect(times.map((t) => [t.text, t.align])).toEqual([
      ["8:00 AM", "left"],
      ["8:10 AM", "center"],
      ["8:20 AM", "center"],
      ["8:30 AM", "center"],
      ["8:40 AM", "center"],
      ["8:50 AM", "right"],
    ]);
    // Each legend item starts 34 px plus the previous text's width further on.
    expect(texts.filter((t) => t.y === 690 && t.align === "left").map((t) => t.x)).toEqual([
      97,
      97 + 34 + 21,
      97 + 34 + 21 + 34 + 49,
    ]);
  });

  it("marks only the rolls inside the plot and shades stops clipped to it", () => {
    const { ctx, texts, arcs, ops } = recordingContext();
    drawChartPicture(
      ctx,
      picture({
        rolls: [
          { ts: START + 25 * MINUTE_MS, number: 4 },
          { ts: START + 80 * MINUTE_MS, number: 5 },
        ],
        stops: [{ startMs: START - 10 * MINUTE_MS, endMs: START + 5 * MINUTE_MS }],
      }),
    );
    expect(arcs).toEqual([78 + 1488 / 2]);
    expect(texts.filter((t) => t.text === "4" || t.text === "5").map((t) => t.text)).toEqual(["4"]);
    expect(ops).toContain(`fillRect(78,108,${(1488 * 5) / 50},528)`);
  });

  it("draws no trace with one reading and no average line at 0", () => {
    const { ctx, texts, ops } = recordingContext();
    drawChartPicture(ctx, picture({ points: [{ ts: START, value: 3 }], averageValue: 0 }));
    expect(ops.filter((op) => op.startsWith("setLineDash"))).toEqual([]);
    expect(ops.some((op) => op.startsWith("clip"))).toBe(false);
    // The average's label sits 8 px inside the plot's right edge.
    expect(texts.some((t) => t.x === 78 + 1488 - 8)).toBe(false);
  });
});

describe("renderChartPng", () => {
  it("answers nothing when the computer gives no drawing surface", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    expect(await renderChartPng(picture())).toBeNull();
  });

  it("loads the figure font first, then draws 3200 × 1440 at scale 2", async () => {
    const order: string[] = [];
    const fonts = { load: vi.fn(async () => order.push("font")) };
    Object.defineProperty(document, "fonts", { value: fonts, configurable: true });
    const { ctx, ops } = recordingContext();
    let size = "";
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
      this: HTMLCanvasElement,
    ) {
      order.push("draw");
      size = `${this.width}x${this.height}`;
      return ctx as never;
    });
    const png = new Blob(["png"], { type: "image/png" });
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((done, type) => {
      expect(type).toBe("image/png");
      done(png);
    });
    expect(await renderChartPng(picture())).toBe(png);
    expect(order).toEqual(["font", "draw"]);
    expect(fonts.load).toHaveBeenCalledWith(expect.stringMatching(/^600 13px 'JetBrains Mono'/));
    expect(size).toBe("3200x1440");
    expect(ops[0]).toBe("scale(2,2)");
    delete (document as { fonts?: unknown }).fonts;
  });

  it("still draws when the font cannot be loaded", async () => {
    Object.defineProperty(document, "fonts", {
      value: { load: () => Promise.reject(new Error("offline")) },
      configurable: true,
    });
    const { ctx } = recordingContext();
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(ctx as never);
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((done) => done(new Blob()));
    expect(await renderChartPng(picture())).toBeInstanceOf(Blob);
    delete (document as { fonts?: unknown }).fonts;
  });
});
