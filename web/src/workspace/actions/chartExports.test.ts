import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { ChartPicture } from "../../history/exports/chartPng";
import { emptyRunClock } from "../../production/runClock";
import type { SaveOutcome } from "../../runtime/saveFile";
import { MINUTE_MS, setFactoryTimeZone } from "../../runtime/time";
import {
  createChartActions,
  NO_DRAWING_SURFACE,
  NOTHING_TO_DRAW,
  type ChartExportHost,
  type ChartExportView,
} from "./chartExports";

const START = NOW - 60 * MINUTE_MS;
const at = (minutes: number, rpm: number | null): HistoryPoint => ({
  ts: START + minutes * MINUTE_MS,
  rpm,
});

const view = (fields: Partial<ChartExportView> = {}): ChartExportView => ({
  windowLabel: "Shift A",
  viewStartMs: START + 10 * MINUTE_MS,
  viewEndMs: START + 40 * MINUTE_MS,
  rows: [at(5, 30), at(10, 20), at(20, null), at(30, 0), at(40, 24), at(45, 40)],
  stops: [
    { startMs: START, endMs: START + 12 * MINUTE_MS },
    { startMs: START + 28 * MINUTE_MS, endMs: START + 32 * MINUTE_MS },
    { startMs: START + 31 * MINUTE_MS, endMs: START + 35 * MINUTE_MS },
  ],
  rolls: [
    { ts: START + 15 * MINUTE_MS, number: 3 },
    { ts: START + 50 * MINUTE_MS, number: 4 },
  ],
  clock: null,
  ...fields,
});

function baseHost() {
  return {
    read: () => ({
      subject: liveMachine({ nodeId: "A07", machineName: " A-07 " }) as LiveMachine | undefined,
      factoryName: "Shree Knits",
      factoryId: "f-1",
      serverNowMs: NOW,
    }),
    saveCsvFile: vi.fn(async (_name: string, _text: string): Promise<SaveOutcome> => "saved"),
    savePngFile: vi.fn(async (_name: string, _image: Blob): Promise<SaveOutcome> => "saved"),
    renderChartPng: vi.fn(
      async (_picture: ChartPicture): Promise<Blob | null> => new Blob(["png"]),
    ),
    copyText: vi.fn(async (_text: string) => {}),
    setImageBusy: vi.fn((_busy: boolean) => {}),
    pushToast: vi.fn(),
    reportFailure: vi.fn((_title: string, _error: unknown) => {}),
  };
}

type FakeHost = ReturnType<typeof baseHost>;

function setup(overrides: Partial<ChartExportHost> = {}) {
  // The fakes given replace the base ones; both are vi.fn mocks.
  const host = { ...baseHost(), ...overrides } as FakeHost;
  return { host, actions: createChartActions(host) };
}

const failure = (host: FakeHost) => {
  const [title, error] = host.reportFailure.mock.calls[0] ?? [];
  return [title, error instanceof Error ? error.message : error];
};

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("exportChart", () => {
  it("saves the readings in view, ends included, under the machine's name and the factory day", async () => {
    const { host, actions } = setup();
    await actions.exportChart(view());
    const [name, text] = host.saveCsvFile.mock.calls[0];
    expect(name).toBe("A-07-speed-2026-02-05.csv");
    const lines = text.split("\n");
    expect(lines[2]).toBe("# Machine: A-07");
    expect(lines[3]).toBe("# Period: Shift A · 5 Feb 2026 1:40:00 PM to 2:10:00 PM");
    expect(lines.slice(8).map((line) => line.split(",")[3])).toEqual(["20", "", "0", "24"]);
  });

  it.each<[SaveOutcome, string]>([
    ["saved", "The chart spreadsheet is saved where you chose."],
    ["downloaded", "Your browser is downloading the chart spreadsheet."],
    ["cancelled", "Export cancelled — nothing was saved."],
  ])("tells the user when %s", async (outcome, body) => {
    const { host, actions } = setup({ saveCsvFile: vi.fn(async () => outcome) });
    await actions.exportChart(view());
    expect(host.pushToast).toHaveBeenCalledWith({ kind: "info", title: "Speed chart", body });
  });

  it("reports a failing write and does nothing without a subject", async () => {
    const refused = setup({ saveCsvFile: vi.fn(() => Promise.reject(new Error("disk full"))) });
    await refused.actions.exportChart(view());
    expect(failure(refused.host)).toEqual(["Could not save the chart", "disk full"]);

    const none = setup({
      read: () => ({ subject: undefined, factoryName: "", factoryId: "", serverNowMs: NOW }),
    });
    await none.actions.exportChart(view());
    expect(none.host.saveCsvFile).not.toHaveBeenCalled();
  });
});

describe("exportChartImage", () => {
  it("draws the measured readings, the rolls and the merged stops of the view, then saves", async () => {
    const { host, actions } = setup();
    await actions.exportChartImage(view());
    const picture = host.renderChartPng.mock.calls[0][0];
    expect(picture).toMatchObject({
      machineName: "A-07",
      factoryName: "Shree Knits",
      shiftLabel: "Shift A",
      unit: "RPM",
      viewStartMs: START + 10 * MINUTE_MS,
      viewEndMs: START + 40 * MINUTE_MS,
      averageValue: 22,
      summary: "avg 22.0 RPM · max 24.0 RPM · running 50% · 4 readings",
    });
    expect(picture.points.map((p) => p.value)).toEqual([20, 0, 24]);
    expect(picture.rolls).toEqual([{ ts: START + 15 * MINUTE_MS, number: 3 }]);
    expect(picture.stops).toEqual([
      { startMs: START + 10 * MINUTE_MS, endMs: START + 12 * MINUTE_MS },
      { startMs: START + 28 * MINUTE_MS, endMs: START + 35 * MINUTE_MS },
    ]);
    expect(host.savePngFile.mock.calls[0][0]).toBe("A-07-speed-2026-02-05.png");
    expect(host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Speed chart",
      body: "The chart picture is saved where you chose.",
    });
    expect(host.setImageBusy.mock.calls).toEqual([[true], [false]]);
  });

  it("uses the window's run clock for the running share when it is given", async () => {
    const { host, actions } = setup();
    await actions.exportChartImage(
      view({ clock: { ...emptyRunClock(), runMs: 9 * MINUTE_MS, pwrMs: 10 * MINUTE_MS } }),
    );
    expect(host.renderChartPng.mock.calls[0][0].summary).toMatch(/running 90%/);
  });

  it.each([
    [
      "one reading in view",
      { rows: [at(10, 20), at(20, null), at(45, 40)] },
      null,
      ["Nothing to draw", NOTHING_TO_DRAW],
    ],
    ["no drawing surface", {}, null, ["Could not draw the picture", NO_DRAWING_SURFACE]],
    ["a failing write", {}, "refuse", ["Could not save the picture", "disk full"]],
  ] as const)("reports %s", async (_name, fields, save, expected) => {
    const { host, actions } = setup({
      renderChartPng: vi.fn(async () => null),
      ...(save
        ? {
            renderChartPng: vi.fn(async () => new Blob(["png"])),
            savePngFile: vi.fn(() => Promise.reject(new Error("disk full"))),
          }
        : {}),
    });
    await actions.exportChartImage(view(fields));
    expect(failure(host)).toEqual(expected);
    expect(host.pushToast).not.toHaveBeenCalled();
  });

  it("ignores a second press while the picture is drawn", async () => {
    let finish: (image: Blob | null) => void = () => {};
    const { host, actions } = setup({
      renderChartPng: vi.fn(() => new Promise<Blob | null>((resolve) => (finish = resolve))),
    });
    const first = actions.exportChartImage(view());
    await actions.exportChartImage(view());
    expect(host.renderChartPng).toHaveBeenCalledTimes(1);
    finish(new Blob(["png"]));
    await first;
    const third = actions.exportChartImage(view());
    expect(host.renderChartPng).toHaveBeenCalledTimes(2);
    finish(new Blob(["png"]));
    await third;
    expect(host.savePngFile).toHaveBeenCalledTimes(2);
  });
});

describe("copyChartSummary", () => {
  it("copies the three lines and says so", async () => {
    const { host, actions } = setup();
    await actions.copyChartSummary(view());
    expect(host.copyText).toHaveBeenCalledWith(
      [
        "Shree Knits · A-07 — Shift A",
        "avg 22.0 RPM · max 24.0 RPM · running 50% · 4 readings",
        "Times shown in factory time (Asia/Kolkata)",
      ].join("\n"),
    );
    expect(host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Copied",
      body: "The chart's figures are on your clipboard.",
    });
  });

  it("leaves the factory out without a name and reports a refused clipboard", async () => {
    const { host, actions } = setup({
      read: () => ({
        subject: liveMachine({ nodeId: "A07" }),
        factoryName: " ",
        factoryId: "f-1",
        serverNowMs: NOW,
      }),
      copyText: vi.fn(() => Promise.reject(new Error("denied"))),
    });
    await actions.copyChartSummary(view());
    expect(host.copyText.mock.calls[0][0].split("\n")[0]).toBe("A07 — Shift A");
    expect(failure(host)).toEqual(["Could not copy the figures", "denied"]);
  });
});
